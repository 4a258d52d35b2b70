// kirjuri's library sinks: those of its print module, kirjuri-print.so
// (kirjuri/destinations/print_module.h), loaded (module_loader.h) at the
// first use of a destination that needs it, so that a device, a file or a
// command runs with none of the print server's and the pages' libraries
// loaded. A module that cannot be loaded is the failure of its
// destination's first use: 68, with the loader's words as the cause.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kirjuri/destinations/module_loader.h"
#include "kirjuri/printer/library_sinks.h"
#include "kirjuri/pages/page.h"

struct kirjuri_print_module;
struct kirjuri_print_sink;

namespace kirjuri {

// How the module's sink asks for the list file being printed
// (kirjuri_print_host::list_file and its `sink`).
struct ListFileIdentity {
  int (*call)(void* sink, unsigned long long* device, unsigned long long* inode) = nullptr;
  void* sink = nullptr;
};

class PrintModule : public LibrarySinks {
 public:
  // `settings` are the pages' for the print server's sinks; `causes` (when
  // given) gets the cause of a module that cannot be loaded when the print
  // server's default is asked for, which has no sink to fail. The module
  // is the first of `places` that exists, and must carry `build_id`.
  explicit PrintModule(PageSettings settings, FailureCauses* causes = nullptr,
                       std::vector<std::string> places = module_places(), std::string build_id = kModuleBuildId);

  std::unique_ptr<PrinterSink> print_server(const Destination& destination, const SinkContext& context,
                                            const PrinterLimits& limits) override;
  std::optional<std::string> print_server_default(const PrinterLimits& limits) override;
  // The module's own font draws the pages: `pdf.font` is not looked at.
  std::unique_ptr<PrinterSink> pdf_file(const std::string& path, const PdfFilePages& pdf,
                                        const SinkContext& context, const PrinterLimits& limits) override;

  // Loads the module and the font of the pages now; false, with the line
  // for the user in `refusal`, when either cannot be loaded.
  bool load_pages(std::string& refusal);

  // The module's table (ModuleLoader::table).
  const kirjuri_print_module* table(std::string& cause);

  // The module's sink of a `kind` of destination (a kirjuri_print_kind)
  // and its `target`, its setup copied; or null with the words of why not
  // in `cause`.
  kirjuri_print_sink* make_sink(int kind, const std::string& target, const PageSettings& settings,
                                const SinkContext& context, const PrinterLimits& limits,
                                const ListFileIdentity& list_file, std::string& cause);

 private:
  PageSettings settings_;
  FailureCauses* causes_;
  ModuleLoader loader_;
};

}  // namespace kirjuri
