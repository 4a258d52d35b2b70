// Loading libxml2 with dlopen and finding its functions by name.
#include "laskuri/xml_library.h"

#include <dlfcn.h>

namespace laskuri {
namespace {

// The soname the package depends on; the name of the development link as
// the second try.
constexpr const char* kNames[] = {"libxml2.so.2", "libxml2.so"};

template <typename Function>
bool find(void* handle, const char* name, Function& f, std::string& why) {
  f = reinterpret_cast<Function>(::dlsym(handle, name));
  if (!f) why = std::string("libxml2 has no ") + name;
  return f != nullptr;
}

XmlLibrary load(std::string& why, bool& loaded) {
  XmlLibrary x{};
  void* handle = nullptr;
  for (const char* name : kNames)
    if ((handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  if (!handle) {
    const char* error = ::dlerror();
    why = error ? error : "libxml2.so.2 cannot be loaded";
    return x;
  }
  loaded = find(handle, "xmlInitParser", x.xmlInitParser, why) &&
           find(handle, "xmlSetGenericErrorFunc", x.xmlSetGenericErrorFunc, why) &&
           find(handle, "xmlReaderForIO", x.xmlReaderForIO, why) &&
           find(handle, "xmlFreeTextReader", x.xmlFreeTextReader, why) &&
           find(handle, "xmlTextReaderSetStructuredErrorHandler", x.xmlTextReaderSetStructuredErrorHandler, why) &&
           find(handle, "xmlTextReaderConstString", x.xmlTextReaderConstString, why) &&
           find(handle, "xmlTextReaderRead", x.xmlTextReaderRead, why) &&
           find(handle, "xmlTextReaderNodeType", x.xmlTextReaderNodeType, why) &&
           find(handle, "xmlTextReaderIsEmptyElement", x.xmlTextReaderIsEmptyElement, why) &&
           find(handle, "xmlTextReaderConstValue", x.xmlTextReaderConstValue, why) &&
           find(handle, "xmlTextReaderGetAttribute", x.xmlTextReaderGetAttribute, why) &&
           find(handle, "xmlTextReaderGetParserLineNumber", x.xmlTextReaderGetParserLineNumber, why) &&
           find(handle, "xmlTextReaderCurrentNode", x.xmlTextReaderCurrentNode, why) &&
           find(handle, "xmlGetLineNo", x.xmlGetLineNo, why);
  if (loaded) {
    // The library's free: a variable of its own, or where it keeps one a
    // thread, reached through a function.
    if (auto* of = reinterpret_cast<xmlFreeFunc* (*)()>(::dlsym(handle, "__xmlFree")))
      x.free = *of();
    else if (auto* variable = static_cast<xmlFreeFunc*>(::dlsym(handle, "xmlFree")))
      x.free = *variable;
    loaded = x.free != nullptr;
    if (!loaded) why = "libxml2 has no xmlFree";
  }
  return x;  // the library stays loaded: the program's end unloads it
}

}  // namespace

const XmlLibrary* xml_library(std::string& why) {
  static std::string reason;
  static bool loaded = false;
  static const XmlLibrary library = load(reason, loaded);
  why = reason;
  return loaded ? &library : nullptr;
}

}  // namespace laskuri
