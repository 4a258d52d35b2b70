// KIRJURI_PRINTER=NAME.pdf: the forms as pages of a PDF file, for preview
// and calibration. After every form the file is a complete PDF of every
// page printed since kirjuri started: the first page makes the file afresh
// (written beside it and renamed over it, so an older file is replaced
// whole or not at all), every later page is appended as an incremental
// update. A write that fails is cut back, so the file stays the document
// of the pages before it.
//
// From its first form on, the sink holds the file locked (flock) for as
// long as it lives, so that a second kirjuri on the same file fails at its
// first form ("in use by another run") instead of writing pages into a file
// that the other's next form replaces. The list file being printed is no
// PDF file either (70), under any name or link of it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "kirjuri/printer/printer_sink.h"
#include "kirjuri/pages/page.h"
#include "kirjuri/pages/pdf_document.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

class PdfFileSink : public kirjuri::PrinterSink {
 public:
  PdfFileSink(std::string path, std::shared_ptr<const PageFont> font, PageSettings settings,
              const kirjuri::SinkContext& context = {}, const kirjuri::PrinterLimits& limits = {});
  ~PdfFileSink() override;

  void next_form(const FormFacts& facts) override { facts_ = facts; }
  void open() override { opened(); }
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
  // Locks the file the path names now (made empty when there is none), or
  // fails: it is in use by another run, or cannot be had.
  void take_file();
  [[noreturn]] void fail_errno(int err);

  std::string path_;
  std::shared_ptr<const PageFont> font_;
  PageSettings settings_;
  FormFacts facts_;
  PdfDocument document_;
  kit::UniqueFd fd_;    // open between the first form and a close
  kit::UniqueFd lock_;  // the file ours is, locked for the sink's life
  bool made_ = false;   // lock_ is an empty file made to be locked
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace kirjuri
