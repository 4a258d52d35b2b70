// The module side's sinks linked straight into a program, without the
// module's C interface: the tests and the benchmarks that link the print
// server's and the pages' libraries give the factory these.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kirjuri/pages/page.h"
#include "kirjuri/printer/library_sinks.h"

namespace kirjuri {

class PageFont;

// The sinks of print_server_sink.h and pdf_file_sink.h, made here. A PDF
// file's pages are drawn with `settings` and `font` (none: loaded when the
// sink is made, which throws std::runtime_error when it cannot be).
class LinkedSinks : public LibrarySinks {
 public:
  explicit LinkedSinks(PageSettings settings = {}, std::shared_ptr<const PageFont> font = nullptr)
      : settings_(std::move(settings)), font_(std::move(font)) {}

  std::unique_ptr<PrinterSink> print_server(const Destination& destination, const SinkContext& context,
                                            const PrinterLimits& limits) override;
  std::optional<std::string> print_server_default() override;
  std::unique_ptr<PrinterSink> pdf_file(const std::string& path, const SinkContext& context,
                                        const PrinterLimits& limits) override;

 private:
  PageSettings settings_;
  std::shared_ptr<const PageFont> font_;
};

// The linked sinks of the settings left unset.
LibrarySinks& linked_library_sinks();

}  // namespace kirjuri
