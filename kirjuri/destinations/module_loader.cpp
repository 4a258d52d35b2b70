// Loading kirjuri's print module: finding its file, checking it through one
// descriptor and mapping that very file with dlopen, then taking its table
// of calls when it is of this kirjuri's interface and version.
#include "kirjuri/destinations/module_loader.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "kirjuri/destinations/module_check.h"
#include "kirjuri/destinations/print_module.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {
namespace {

constexpr const char* kModuleName = "kirjuri-print.so";

// The folder of the running program, with its slash; empty when unknown.
std::string program_folder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// dlopen's words without the name it was given, which they may begin
// with: the cause names the module's path.
std::string load_error(const std::string& name) {
  const char* error = ::dlerror();
  std::string words = error ? error : "not loaded";
  if (words.starts_with(name + ": ")) words.erase(0, name.size() + 2);
  return words;
}

// dlopen of /proc/self/fd/N, the file of descriptor `fd`, under a name
// that no object this process has loaded had: the dynamic linker knows an
// object by the name it was opened by before it opens anything, so a
// second module opened at a descriptor of the same number as one still
// loaded (the module kept, or one refused that stays mapped) would be
// given that one. The descriptor such a name needs is a copy of `fd`,
// closed once dlopen has returned. Null, with the words of why not in
// `error`, when it cannot be loaded.
void* dlopen_descriptor(int fd, std::string& error) {
  static std::mutex mutex;
  static std::set<int> loaded;  // the numbers whose names an object was loaded by
  const std::lock_guard lock(mutex);
  kit::UniqueFd copy;
  if (loaded.contains(fd)) {
    copy.reset(::fcntl(fd, F_DUPFD_CLOEXEC, *loaded.rbegin() + 1));
    if (!copy) {
      error = std::strerror(errno);
      return nullptr;
    }
    fd = copy.get();
  }
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle)
    loaded.insert(fd);
  else
    error = load_error(name);
  return handle;
}

// The module at `path` opened, checked and loaded; null, with the words of
// why not in `error`, when it cannot be. dlopen maps the very file that
// was checked, through the descriptor it was checked through, whatever
// stands at `path` by then; the descriptor is closed once dlopen has
// returned.
void* load_checked(const std::string& path, const std::string& build_id, std::string& error) {
  const kit::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    error = std::strerror(errno);
    return nullptr;
  }
  const ModuleFile file = check_module_file(fd.get());
  if (!file.fault.empty()) {
    error = file.fault;
    return nullptr;
  }
  if (file.build_id != build_id) {
    error = "it is not the module this kirjuri was built with (" +
            (file.build_id.empty() ? "no build id" : "build id " + file.build_id) + ", kirjuri's is " + build_id + ")";
    return nullptr;
  }
  return dlopen_descriptor(fd.get(), error);
}

}  // namespace

std::vector<std::string> module_places() {
  const std::string folder = program_folder();
  if (folder.empty()) return {};
  const std::string installed = folder + VIITENUMERO_MODULE_FOLDER "/" + kModuleName;
  return {folder + kModuleName, std::filesystem::path(installed).lexically_normal().string()};
}

ModuleLoader::ModuleLoader(std::vector<std::string> places, std::string build_id)
    : places_(std::move(places)), build_id_(std::move(build_id)) {}

const kirjuri_print_module* ModuleLoader::table(std::string& cause) {
  if (table_) return table_;
  const std::string* found = nullptr;
  for (const std::string& place : places_) {
    if (::access(place.c_str(), F_OK) == 0) {
      found = &place;
      break;
    }
  }
  if (!found) {
    cause = "the print module " + std::string(kModuleName) + " is missing (looked for";
    for (std::size_t i = 0; i < places_.size(); ++i) cause += (i ? ", " : " ") + places_[i];
    cause += ")";
    return nullptr;
  }
  const std::string failed = "cannot load the print module " + *found + ": ";
  // Kept loaded to the end: the sinks made of it may live as long.
  std::string error;
  void* handle = load_checked(*found, build_id_, error);
  if (!handle) {
    cause = failed + error;
    return nullptr;
  }
  const auto entry = reinterpret_cast<kirjuri_print_entry_call>(::dlsym(handle, "kirjuri_print_entry"));
  const kirjuri_print_module* table = entry ? entry() : nullptr;
  if (!table || table->interface != KIRJURI_PRINT_INTERFACE ||
      std::string_view(table->version) != VIITENUMERO_VERSION) {
    cause = failed + (table ? "it is of version " + std::string(table->version) + ", kirjuri of " VIITENUMERO_VERSION
                            : std::string("it is no print module of kirjuri"));
    ::dlclose(handle);
    return nullptr;
  }
  table_ = table;
  return table_;
}

}  // namespace kirjuri
