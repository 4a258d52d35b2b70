// libxml2's streaming reader, loaded at its first use: only laskuri --paid
// with a camt.054 file reads XML, and the library (with ICU, lzma and the
// C++ runtime it pulls in) would otherwise be mapped and relocated at every
// start of laskuri. libxml2 is a C library: nothing but C crosses.
#pragma once

#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <string>

namespace laskuri {

// The functions of libxml2 that the notification's reader calls, by their
// own names.
struct XmlLibrary {
  decltype(&::xmlInitParser) xmlInitParser;
  decltype(&::xmlSetGenericErrorFunc) xmlSetGenericErrorFunc;
  decltype(&::xmlReaderForIO) xmlReaderForIO;
  decltype(&::xmlFreeTextReader) xmlFreeTextReader;
  decltype(&::xmlTextReaderSetStructuredErrorHandler) xmlTextReaderSetStructuredErrorHandler;
  decltype(&::xmlTextReaderConstString) xmlTextReaderConstString;
  decltype(&::xmlTextReaderRead) xmlTextReaderRead;
  decltype(&::xmlTextReaderNodeType) xmlTextReaderNodeType;
  decltype(&::xmlTextReaderIsEmptyElement) xmlTextReaderIsEmptyElement;
  decltype(&::xmlTextReaderConstValue) xmlTextReaderConstValue;
  decltype(&::xmlTextReaderGetAttribute) xmlTextReaderGetAttribute;
  decltype(&::xmlTextReaderGetParserLineNumber) xmlTextReaderGetParserLineNumber;
  decltype(&::xmlTextReaderCurrentNode) xmlTextReaderCurrentNode;
  decltype(&::xmlGetLineNo) xmlGetLineNo;
  xmlFreeFunc free;  // the library's own free, for what it allocated
};

// The library, loaded the first time it is asked for; null when it cannot
// be loaded, with the loader's reason in `why`.
const XmlLibrary* xml_library(std::string& why);

}  // namespace laskuri
