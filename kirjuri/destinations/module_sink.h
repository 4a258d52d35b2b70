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
#include "kirjuri/pages/page.h"
#include "kirjuri/printer/library_sinks.h"

struct kirjuri_print_module;

namespace kirjuri {

class PrintModule : public LibrarySinks {
 public:
  // `settings` are the pages' of every sink of the module; `causes` (when
  // given) gets the cause of a module that cannot be loaded when the print
  // server's default is asked for, which has no sink to fail. The module
  // is the first of `places` that exists, and must carry `build_id`.
  explicit PrintModule(PageSettings settings, FailureCauses* causes = nullptr,
                       std::vector<std::string> places = module_places(), std::string build_id = kModuleBuildId);

  std::unique_ptr<PrinterSink> print_server(const Destination& destination, const SinkContext& context,
                                            const PrinterLimits& limits) override;
  std::optional<std::string> print_server_default() override;
  // Drawn with the module's own font.
  std::unique_ptr<PrinterSink> pdf_file(const std::string& path, const SinkContext& context,
                                        const PrinterLimits& limits) override;

  // Loads the module and the font of the pages now; false, with the line
  // for the user in `refusal`, when either cannot be loaded.
  bool load_pages(std::string& refusal);

  // The module's table (ModuleLoader::table).
  const kirjuri_print_module* table(std::string& cause) { return loader_.table(cause); }
  const PageSettings& settings() const { return settings_; }

 private:
  PageSettings settings_;
  FailureCauses* causes_;
  ModuleLoader loader_;
};

}  // namespace kirjuri
