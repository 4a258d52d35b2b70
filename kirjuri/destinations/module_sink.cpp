// The host's side of the print module: the library sinks it makes, each a
// PrinterSink that turns the module's statuses back into kit::Failure,
// kit::BreakOutcome and std::bad_alloc on this side of the interface.
#include "kirjuri/destinations/module_sink.h"


#include <algorithm>
#include <new>

#include "kirjuri/destinations/print_module.h"
#include "kit/channels/list_file.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kirjuri/pages/form_facts.h"

namespace kirjuri {

using namespace kit;
namespace {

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
    if (status == KIRJURI_PRINT_BREAK) end_wait(WaitEnd::kBreak);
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

}  // namespace

PrintModule::PrintModule(PageSettings settings, FailureCauses* causes, std::vector<std::string> places,
                         std::string build_id)
    : settings_(std::move(settings)), causes_(causes), loader_(std::move(places), std::move(build_id)) {}

const kirjuri_print_module* PrintModule::table(std::string& cause) { return loader_.table(cause); }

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
