// print_module_id MODULE: the build id of kirjuri's print module, as the
// check that kirjuri runs before it maps the module reads it
// (module_check.h). The build runs it on the module it has just linked and
// records the id in kirjuri (cmake/module_build_id.cmake); a module the
// check refuses, or one with no build id, fails the build there.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include <cstring>
#include <string>

#include "kirjuri/destinations/module_check.h"
#include "kit/system/unique_fd.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: print_module_id MODULE\n");
    return 2;
  }
  const kit::UniqueFd fd(::open(argv[1], O_RDONLY | O_CLOEXEC));
  const kirjuri::ModuleFile file =
      fd ? kirjuri::check_module_file(fd.get()) : kirjuri::ModuleFile{std::strerror(errno), {}};
  const std::string fault = !file.fault.empty() ? file.fault : file.build_id.empty() ? "it carries no build id" : "";
  if (!fault.empty()) {
    std::fprintf(stderr, "print_module_id: %s: %s\n", argv[1], fault.c_str());
    return 1;
  }
  std::printf("%s\n", file.build_id.c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
