// The host's side of the print module: the library sinks it makes, each a
// PrinterSink that turns the module's statuses back into kit::Failure,
// kit::BreakOutcome and std::bad_alloc on this side of the interface.
#include "kirjuri/destinations/module_sink.h"

#include <new>

#include "kirjuri/destinations/print_module.h"
#include "kit/channels/list_file.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"

namespace kirjuri {

using namespace kit;
namespace print = print_interface;

namespace {

// A module sink. The sink inside the module is made at the first open, so
// that the module is loaded only then.
class ModuleSink : public PrinterSink {
 public:
  ModuleSink(PrintModule& module, Destination destination, const SinkContext& context, const PrinterLimits& limits)
      : PrinterSink(destination, context, limits),
        module_(module),
        destination_(std::move(destination)),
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
    const kirjuri_print_facts facts = print::to_module(facts_);
    check(table_->next_form(sink_, &facts));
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
      return print::from_module(side);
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
    table_ = module_.table(cause);
    if (table_) sink_ = made_in(*table_, cause);
    if (!sink_) fail(kDeviceUnavailable, cause);
  }
  // The module's sink of this destination, its setup copied; or null with
  // the words of why not in `cause`.
  kirjuri_print_sink* made_in(const kirjuri_print_module& table, std::string& cause) {
    const kirjuri_print_setup setup{destination_.kind, destination_.target.c_str(), print::to_module(limits()),
                                    print::to_module(module_.settings()),
                                    print::to_module(context_, list_file_identity, this)};
    kirjuri_print_sink* sink = nullptr;
    char refusal[512] = "";
    const int status = table.make_sink(&setup, &sink, refusal, sizeof refusal);
    if (status == KIRJURI_PRINT_NO_MEMORY) throw std::bad_alloc();
    if (status == KIRJURI_PRINT_DONE && sink) return sink;
    cause = refusal[0] ? refusal : "the print module made no sink";
    return nullptr;
  }
  // The module's status as this side's outcome; its causes are told.
  void check(int status) {
    if (status == KIRJURI_PRINT_DONE) return;
    if (status == KIRJURI_PRINT_BREAK) end_wait(WaitEnd::kBreak);
    if (status == KIRJURI_PRINT_NO_MEMORY) throw std::bad_alloc();
    throw Failure{status};
  }
  static int list_file_identity(void* self, kirjuri_print_file* identity) {
    const ListFile* list_file = static_cast<ModuleSink*>(self)->list_file_;
    return list_file ? print::to_module(list_file->read_identity(), identity) : 0;
  }

  PrintModule& module_;
  Destination destination_;
  SinkContext context_;
  FormFacts facts_;
  const kirjuri_print_module* table_ = nullptr;  // the module's, once it is loaded
  kirjuri_print_sink* sink_ = nullptr;
  const ListFile* list_file_ = nullptr;
};

}  // namespace

PrintModule::PrintModule(PageSettings settings, FailureCauses* causes, std::vector<std::string> places,
                         std::string build_id)
    : settings_(std::move(settings)), causes_(causes), loader_(std::move(places), std::move(build_id)) {}

std::unique_ptr<PrinterSink> PrintModule::print_server(const Destination& destination, const SinkContext& context,
                                                       const PrinterLimits& limits) {
  return std::make_unique<ModuleSink>(*this, destination, context, limits);
}

std::optional<std::string> PrintModule::print_server_default() {
  std::string cause;
  const kirjuri_print_module* module = table(cause);
  if (!module) {
    if (causes_) causes_->add(kDeviceUnavailable, Destination{}.label(), cause);
    return std::nullopt;
  }
  char name[256] = "";
  if (!module->server_default(name, sizeof name)) return std::nullopt;
  return std::string(name);
}

std::unique_ptr<PrinterSink> PrintModule::pdf_file(const std::string& path, const SinkContext& context,
                                                   const PrinterLimits& limits) {
  return std::make_unique<ModuleSink>(*this, Destination{Destination::Kind::kPdfFile, path}, context, limits);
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
