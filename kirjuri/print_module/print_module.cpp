// Inside kirjuri-print.so: the print server's sink and the PDF file's over
// the module's C interface. Each call runs the sink's C++ inside one
// try-block and answers with a status; the causes the sink adds are handed
// to the host after every call.
#include "kirjuri/destinations/print_module.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kirjuri/print_module/pdf_file_sink.h"
#include "kirjuri/print_module/print_server_sink.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kirjuri/pages/form_types.h"
#include "kirjuri/pages/form_facts.h"
#include "kirjuri/pages/page.h"
#include "kirjuri/pages/page_font.h"

namespace kirjuri {
namespace {

// The font of the pages, loaded at its first use and kept for the run.
std::shared_ptr<const PageFont> page_font() {
  static std::shared_ptr<const PageFont> font;
  if (!font) font = PageFont::load();
  return font;
}

// The pages of the print server's destinations that take no raw text. The
// font is loaded at the first page, so that a raw destination works
// without it; a font that cannot be loaded is that page's failure.
class FirstUsePages : public PageMaker {
 public:
  explicit FirstUsePages(PageSettings settings) : settings_(std::move(settings)) {}
  std::string pdf(const FormFacts& form, std::string_view bytes) override { return pages().pdf(form, bytes); }
  std::string pwg_raster(const FormFacts& form, std::string_view bytes, int x_dpi, int y_dpi) override {
    return pages().pwg_raster(form, bytes, x_dpi, y_dpi);
  }

 private:
  FormPages& pages() {
    if (!pages_) pages_.emplace(page_font(), settings_);
    return *pages_;
  }

  PageSettings settings_;
  std::optional<FormPages> pages_;
};

void copy_cut(const std::string& text, char* into, std::size_t size) {
  if (!into || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(into, text.data(), n);
  into[n] = '\0';
}

}  // namespace
}  // namespace kirjuri

// The sink and what it reports to, on the module's side.
struct kirjuri_print_sink {
  explicit kirjuri_print_sink(const kirjuri_print_setup& setup)
      : host(setup.host),
        destination{setup.kind, setup.target ? setup.target : ""},
        settings(kirjuri::print_interface::from_host(setup.pages)),
        pages(settings),
        brk(setup.host),
        stop(setup.host),
        context{setup.host.break_raised ? &brk : nullptr, &causes, &pages, setup.host.stop_requested ? &stop : nullptr},
        limits(kirjuri::print_interface::from_host(setup.limits)) {}

  // Runs `step` and answers with its status; the causes it added go to the
  // host.
  template <class Step>
  int run(Step step) noexcept {
    int status = KIRJURI_PRINT_DONE;
    look_at_list_file();
    try {
      step();
    } catch (const kit::Failure& f) {
      status = f.number;
    } catch (const kit::BreakOutcome&) {
      status = KIRJURI_PRINT_BREAK;
    } catch (const std::bad_alloc&) {
      status = KIRJURI_PRINT_NO_MEMORY;
    } catch (const std::exception& e) {
      status = unforeseen(e.what());
    } catch (...) {
      status = unforeseen("an unknown error");
    }
    tell();
    return status;
  }

  kirjuri_print_host host;
  kirjuri::Destination destination;
  kirjuri::PageSettings settings;
  kit::FailureCauses causes;
  kirjuri::FirstUsePages pages;
  kirjuri::print_interface::BreakFromHost brk;
  kirjuri::print_interface::StopFromHost stop;
  kirjuri::SinkContext context;
  kirjuri::PrinterLimits limits;
  std::optional<kit::FileIdentity> list_identity;  // the list file's, as the host last told it
  std::unique_ptr<kirjuri::PrinterSink> sink;
  // The last answer of settle(), which the host reads until the next call.
  kit::PrinterSide side;
  std::vector<kirjuri_print_form> forms;

 private:
  void look_at_list_file() noexcept {
    kirjuri_print_file identity{};
    const int known = host.list_file ? host.list_file(host.sink, &identity) : 0;
    list_identity = kirjuri::print_interface::from_host(known, identity);
  }
  void tell() noexcept {
    const auto& all = causes.all();
    for (; told_ < all.size(); ++told_) kirjuri::print_interface::to_host(host, all[told_]);
  }
  // Anything else a sink throws is the device's error, told as it came.
  int unforeseen(const char* words) noexcept {
    try {
      causes.add(kit::kDeviceIoError, destination.label(), words);
    } catch (...) {
    }
    return kit::kDeviceIoError;
  }

  std::size_t told_ = 0;  // of the causes, the ones the host has
};

namespace {

// Runs `step`, a call that makes something before a sink can fail on its
// own: a failure to is refused, the line for the user in `refusal`.
template <class Step>
int refused_unless(Step step, char* refusal, std::size_t size) noexcept {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return KIRJURI_PRINT_NO_MEMORY;
  } catch (const std::exception& e) {
    kirjuri::copy_cut(e.what(), refusal, size);
    return kit::kDeviceUnavailable;
  } catch (...) {
    kirjuri::copy_cut("an unknown error", refusal, size);
    return kit::kDeviceUnavailable;
  }
}

int make_sink(const kirjuri_print_setup* setup, kirjuri_print_sink** made, char* refusal, std::size_t size) {
  *made = nullptr;
  return refused_unless([&] {
    auto made_here = std::make_unique<kirjuri_print_sink>(*setup);
    kirjuri_print_sink& s = *made_here;
    using Kind = kirjuri::Destination::Kind;
    switch (s.destination.kind) {
      case Kind::kPdfFile:
        s.sink = std::make_unique<kirjuri::PdfFileSink>(s.destination.target, kirjuri::page_font(), s.settings,
                                                        s.context, s.limits);
        break;
      case Kind::kCupsQueue:
      case Kind::kCupsDefault:
      case Kind::kIppPrinter:
        s.sink = kirjuri::print_server_sink(s.destination, s.context, s.limits);
        break;
      default:
        throw std::runtime_error("the print module knows no such destination");
    }
    s.sink->keep_off_identity(s.list_identity);
    *made = made_here.release();
    return int{KIRJURI_PRINT_DONE};
  }, refusal, size);
}

int load_pages(char* refusal, std::size_t size) {
  return refused_unless([] {
    kirjuri::page_font();
    return int{KIRJURI_PRINT_DONE};
  }, refusal, size);
}

int next_form(kirjuri_print_sink* s, const kirjuri_print_facts* facts) {
  return s->run([&] { s->sink->next_form(kirjuri::print_interface::from_host(*facts)); });
}
int sink_open(kirjuri_print_sink* s) { return s->run([&] { s->sink->open(); }); }
int sink_write(kirjuri_print_sink* s, const char* bytes, std::size_t size) {
  return s->run([&] { s->sink->write(std::string_view(bytes, size)); });
}
int sink_close(kirjuri_print_sink* s) { return s->run([&] { s->sink->close(); }); }
void sink_cancel(kirjuri_print_sink* s) {
  s->run([&] { s->sink->cancel(); });
}
void sink_settle(kirjuri_print_sink* s, long long budget_ms, kirjuri_print_side* side) {
  *side = {};
  s->run([&] {
    s->side = s->sink->settle(std::chrono::milliseconds(budget_ms));
    *side = kirjuri::print_interface::to_host(s->side, s->forms);
  });
}
// The sink is ended inside the frame of a call, so that what it tells as
// it ends (the forms that may still print) reaches the host.
void free_sink(kirjuri_print_sink* s) {
  s->run([&] { s->sink.reset(); });
  delete s;
}

int server_default(char* name, std::size_t size) {
  try {
    const std::optional<std::string> found = kirjuri::print_server_default();
    if (!found) return 0;
    kirjuri::copy_cut(*found, name, size);
    return 1;
  } catch (...) {
    return 0;
  }
}

const kirjuri_print_module kModule = {
    KIRJURI_PRINT_INTERFACE, VIITENUMERO_VERSION, load_pages, make_sink,     next_form,      sink_open,
    sink_write,              sink_close,          sink_cancel, free_sink, server_default, sink_settle,
};

}  // namespace

extern "C" const kirjuri_print_module* kirjuri_print_entry(void) { return &kModule; }
