// KIRJURI_PRINTER=NAME.pdf: the forms as pages of a PDF file, for preview
// and calibration. After every form the file is a complete PDF of every
// page printed since kirjuri started: the first page makes the file afresh
// (written beside it and renamed over it, so an older file is replaced
// whole or not at all), every later page is appended as an incremental
// update. A write that fails is cut back, so the file stays the document
// of the pages before it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "kirjuri/destinations/printer_sink.h"
#include "kirjuri/pages/page.h"
#include "kirjuri/pages/pdf_document.h"

namespace kirjuri {

class PdfFileSink : public kirjuri::PrinterSink {
 public:
  PdfFileSink(std::string path, std::shared_ptr<const PageFont> font, PageSettings settings,
              const kirjuri::SinkContext& context = {}, const kirjuri::PrinterLimits& limits = {});
  ~PdfFileSink() override;

  void next_form(const kit::FormFacts& facts) override { facts_ = facts; }
  void open() override {}
  void write(std::string_view bytes) override;
  void close() override;

  // The bytes of the document so far.
  std::size_t written() const { return document_.length(); }

 private:
  // Makes the file afresh with `bytes` (a whole document) and keeps it open.
  void write_afresh(std::string_view bytes);
  // Opens the file again after a close: the one we wrote, as long as we left
  // it; false when it was changed or replaced meanwhile.
  bool reopen();
  [[noreturn]] void fail_errno(int err);

  std::string path_;
  std::shared_ptr<const PageFont> font_;
  PageSettings settings_;
  kit::FormFacts facts_;
  PdfDocument document_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool broken_ = false;  // a write failed: the close says nothing more
};

}  // namespace kirjuri
