// The host's side of the print module: loading it, and a PrinterSink that
// turns the module's statuses back into kit::Failure, kit::BreakOutcome
// and std::bad_alloc on this side of the interface.
#include "kirjuri/destinations/module_sink.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>

#include "kirjuri/destinations/module_check.h"
#include "kirjuri/destinations/print_module.h"
#include "kit/channels/list_file.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/model/pages.h"
#include "kit/system/unique_fd.h"

namespace kirjuri {

using namespace kit;
namespace {

constexpr const char* kModuleName = "kirjuri-print.so";

// The module's causes into the program's; throws nothing into the module.
void tell(void* causes, int number, const char* subject, const char* words) {
  try {
    static_cast<FailureCauses*>(causes)->add(number, subject, words);
  } catch (...) {
  }
}

// The user's stop, for the module; throws nothing into it.
int stop_requested(void* stop) {
  try {
    return static_cast<StopLook*>(stop)->stop_requested() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

kirjuri_print_setup setup_of(int kind, const std::string& target, const SinkContext& context,
                             const PrinterLimits& limits, const PageSettings& settings,
                             const ListFileIdentity& list_file) {
  return {kind,
          target.c_str(),
          limits.stall.count(),
          limits.job.count(),
          settings.offset_x_mm,
          settings.offset_y_mm,
          settings.account.c_str(),
          {context.brk, context.causes ? tell : nullptr, context.causes, list_file.call, list_file.sink,
           context.stop ? stop_requested : nullptr, context.stop}};
}

static_assert(KIRJURI_PRINT_PRINTED == static_cast<int>(FormOutcome::kPrinted) &&
              KIRJURI_PRINT_MAY_STILL_PRINT == static_cast<int>(FormOutcome::kMayStillPrint) &&
              KIRJURI_PRINT_BEING_TAKEN_BACK == static_cast<int>(FormOutcome::kBeingTakenBack) &&
              KIRJURI_PRINT_MAY_HAVE_PRINTED == static_cast<int>(FormOutcome::kMayHavePrinted) &&
              KIRJURI_PRINT_MAY_BE_TWICE == static_cast<int>(FormOutcome::kMayBeTwice));

FormOnPrinter form_of(const kirjuri_print_form& f) {
  const int o = std::clamp(f.outcome, static_cast<int>(KIRJURI_PRINT_PRINTED), static_cast<int>(KIRJURI_PRINT_MAY_BE_TWICE));
  return {f.reference ? f.reference : "", f.alignment != 0, static_cast<FormOutcome>(o)};
}

// The module's word on the printer side as this side's.
PrinterSide side_of(const kirjuri_print_side& side) {
  PrinterSide s;
  s.confirms = side.confirms != 0;
  s.any_printed = side.any_printed != 0;
  if (s.any_printed) s.last_printed = form_of(side.last_printed);
  for (std::size_t i = 0; side.forms && i < side.count; ++i) s.forms.push_back(form_of(side.forms[i]));
  const int cause = std::clamp(side.cause, 0, static_cast<int>(StopCause::kNotAllowed));
  s.cause = static_cast<StopCause>(cause);
  return s;
}

// The label of a destination's cause lines, as the module's sinks have it
// before they know more.
std::string label_of(int kind, const std::string& target) {
  switch (kind) {
    case KIRJURI_PRINT_CUPS_QUEUE: return "printer cups:" + target;
    case KIRJURI_PRINT_CUPS_DEFAULT: return "printer cups";
    default: return "printer " + target;
  }
}

// A module sink. The sink inside the module is made at the first open, so
// that the module is loaded only then.
class ModuleSink : public PrinterSink {
 public:
  ModuleSink(PrintModule& module, int kind, std::string target, PageSettings settings, const SinkContext& context,
             const PrinterLimits& limits)
      : PrinterSink(label_of(kind, target), context, limits),
        module_(module),
        kind_(kind),
        target_(std::move(target)),
        settings_(std::move(settings)),
        context_(context) {}
  ~ModuleSink() override {
    // The list file may be gone by now: the sink's end looks at nothing.
    list_file_ = nullptr;
    if (sink_) table_->free_sink(sink_);
  }

  void next_form(const FormFacts& facts) override { facts_ = facts; }
  void open() override {
    made();
    check(table_->open(sink_));
  }
  void write(std::string_view bytes) override {
    made();
    check(table_->next_form(sink_, facts_.type.number, facts_.alignment, facts_.reference.c_str()));
    check(table_->write(sink_, bytes.data(), bytes.size()));
  }
  void close() override {
    if (sink_)
      check(table_->close(sink_));
    else
      closed();
  }
  void cancel() noexcept override {
    if (sink_) table_->cancel(sink_);
  }
  PrinterSide settle(std::chrono::milliseconds budget) noexcept override {
    if (!sink_) return {};
    kirjuri_print_side side{};
    table_->settle(sink_, budget.count(), &side);
    try {
      return side_of(side);
    } catch (...) {
      return {};
    }
  }
  void keep_off(const ListFile& list_file) override {
    PrinterSink::keep_off(list_file);
    list_file_ = &list_file;
  }

 private:
  // The module loaded and the sink in it made, or the failure why not.
  void made() {
    if (sink_) return;
    std::string cause;
    sink_ = module_.make_sink(kind_, target_, settings_, context_, limits(), {list_file_identity, this}, cause);
    if (!sink_) fail(kDeviceUnavailable, cause);
    table_ = module_.table(cause);
  }
  // The module's status as this side's outcome; its causes are told.
  void check(int status) {
    if (status == KIRJURI_PRINT_DONE) return;
    if (status == KIRJURI_PRINT_BREAK) broken_by_break();
    if (status == KIRJURI_PRINT_NO_MEMORY) throw std::bad_alloc();
    throw Failure{status};
  }

  PrintModule& module_;
  int kind_;
  std::string target_;
  PageSettings settings_;
  SinkContext context_;
  FormFacts facts_;
  const kirjuri_print_module* table_ = nullptr;  // the module's, once it is loaded
  kirjuri_print_sink* sink_ = nullptr;
  const ListFile* list_file_ = nullptr;

  static int list_file_identity(void* self, unsigned long long* device, unsigned long long* inode) {
    const ListFile* list_file = static_cast<ModuleSink*>(self)->list_file_;
    if (!list_file || !list_file->read_identity()) return 0;
    *device = list_file->read_identity()->device;
    *inode = list_file->read_identity()->inode;
    return 1;
  }
};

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

PrintModule::PrintModule(PageSettings settings, FailureCauses* causes, std::vector<std::string> places,
                         std::string build_id)
    : settings_(std::move(settings)), causes_(causes), places_(std::move(places)), build_id_(std::move(build_id)) {}

const kirjuri_print_module* PrintModule::table(std::string& cause) {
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

std::unique_ptr<PrinterSink> PrintModule::print_server(const Destination& destination, const SinkContext& context,
                                                       const PrinterLimits& limits) {
  using Kind = Destination::Kind;
  const int kind = destination.kind == Kind::kCupsQueue     ? KIRJURI_PRINT_CUPS_QUEUE
                   : destination.kind == Kind::kCupsDefault ? KIRJURI_PRINT_CUPS_DEFAULT
                                                            : KIRJURI_PRINT_IPP_PRINTER;
  return std::make_unique<ModuleSink>(*this, kind, destination.target, settings_, context, limits);
}

std::optional<std::string> PrintModule::print_server_default(const PrinterLimits& limits) {
  std::string cause;
  const kirjuri_print_module* module = table(cause);
  if (!module) {
    if (causes_) causes_->add(kDeviceUnavailable, "printer", cause);
    return std::nullopt;
  }
  char name[256] = "";
  if (!module->server_default(limits.stall.count(), name, sizeof name)) return std::nullopt;
  return std::string(name);
}

kirjuri_print_sink* PrintModule::make_sink(int kind, const std::string& target, const PageSettings& settings,
                                           const SinkContext& context, const PrinterLimits& limits,
                                           const ListFileIdentity& list_file, std::string& cause) {
  const kirjuri_print_module* module = table(cause);
  if (!module) return nullptr;
  const kirjuri_print_setup setup = setup_of(kind, target, context, limits, settings, list_file);
  kirjuri_print_sink* sink = nullptr;
  char refusal[512] = "";
  const int status = module->make_sink(&setup, &sink, refusal, sizeof refusal);
  if (status == KIRJURI_PRINT_NO_MEMORY) throw std::bad_alloc();
  if (status == KIRJURI_PRINT_DONE && sink) return sink;
  cause = refusal[0] ? refusal : "the print module made no sink";
  return nullptr;
}

std::unique_ptr<PrinterSink> PrintModule::pdf_file(const std::string& path, const PdfFilePages& pdf,
                                                   const SinkContext& context, const PrinterLimits& limits) {
  return std::make_unique<ModuleSink>(*this, KIRJURI_PRINT_PDF_FILE, path, pdf.settings, context, limits);
}

bool PrintModule::load_pages(std::string& refusal) {
  const kirjuri_print_module* module = table(refusal);
  if (!module) return false;
  char words[512] = "";
  const int status = module->load_pages(words, sizeof words);
  if (status == KIRJURI_PRINT_NO_MEMORY) throw std::bad_alloc();
  if (status == KIRJURI_PRINT_DONE) return true;
  refusal = words;
  return false;
}

}  // namespace kirjuri
