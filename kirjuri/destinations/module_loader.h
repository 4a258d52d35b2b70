// The loader of kirjuri's print module, kirjuri-print.so
// (kirjuri/destinations/print_module.h).
//
// The module is looked for beside the program (a build tree), then in the
// folder of the installation (<bin>/../lib/<multiarch>/viitenumero). It is
// opened once and its file checked through that descriptor before dlopen
// maps the very same file (kirjuri/destinations/module_check.h): its ELF
// headers must agree with its size and its build id must be the one
// recorded when kirjuri was built. One that is missing, cut short, damaged,
// foreign (another build, no build id, no module), cannot be loaded (a
// library of its own missing) or is of another version is refused with the
// words of why: "cannot load the print module PATH: " and the check's or
// dlopen's words.
#pragma once

#include <string>
#include <vector>

struct kirjuri_print_module;

namespace kirjuri {

// Where kirjuri looks for its module, in this order.
std::vector<std::string> module_places();

// The build id of the print module built with this kirjuri, in lowercase
// hex: recorded by the build from the linked module (a source it makes,
// cmake/module_build_id.cmake).
extern const char* const kModuleBuildId;

class ModuleLoader {
 public:
  // The module is the first of `places` that exists, and must carry
  // `build_id`.
  explicit ModuleLoader(std::vector<std::string> places = module_places(), std::string build_id = kModuleBuildId);

  // The module's table, loaded at the first call and kept loaded to the
  // end; none, with the cause in `cause`, when it cannot be loaded (tried
  // again at the next call).
  const kirjuri_print_module* table(std::string& cause);

 private:
  std::vector<std::string> places_;
  std::string build_id_;
  const kirjuri_print_module* table_ = nullptr;
};

}  // namespace kirjuri
