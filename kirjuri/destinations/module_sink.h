// kirjuri's library sinks: those of its print module, kirjuri-print.so
// (kirjuri/destinations/print_module.h), opened with dlopen at the first
// use of a destination that needs it, so that a device, a file or a
// command runs with none of the print server's and the pages' libraries
// loaded.
//
// The module is looked for beside the program (a build tree), then in the
// folder of the installation (<bin>/../lib/<multiarch>/viitenumero). It is
// opened once and its file checked through that descriptor before dlopen
// maps the very same file (kirjuri/destinations/module_check.h): its ELF
// headers must agree with its size and its build id must be the one
// recorded when kirjuri was built. One that is missing, cut short, damaged,
// foreign (another build, no build id, no module), cannot be loaded (a
// library of its own missing) or is of another version is the failure of
// its destination's first use: 68, "cannot load the print module PATH: "
// and the check's or dlopen's words.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kirjuri/destinations/library_sinks.h"
#include "kirjuri/pages/page.h"

struct kirjuri_print_module;
struct kirjuri_print_sink;

namespace kirjuri {

// Where kirjuri looks for its module, in this order.
std::vector<std::string> module_places();

// The build id of the print module built with this kirjuri, in lowercase
// hex: recorded by the build from the linked module (a source it makes,
// cmake/module_build_id.cmake).
extern const char* const kModuleBuildId;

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

  // The module's table, loaded at the first call; none, with the cause in
  // `cause`, when it cannot be loaded (tried again at the next call).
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
  std::vector<std::string> places_;
  std::string build_id_;
  const kirjuri_print_module* table_ = nullptr;
};

}  // namespace kirjuri
