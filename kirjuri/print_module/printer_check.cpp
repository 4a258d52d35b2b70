#include "kirjuri/print_module/printer_check.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "kirjuri/print_module/ipp_answers.h"
#include "kirjuri/print_module/job_events.h"
#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"

namespace kirjuri {

using namespace kit;
namespace {

// The time for asking the printer behind a raw queue what it takes.
constexpr std::chrono::milliseconds kBehindTime{1000};

std::vector<Resolution> resolutions_of(ipp_t* attrs) {
  std::vector<Resolution> all;
  ipp_attribute_t* a = ippFindAttribute(attrs, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION);
  for (int i = 0; a && i < ippGetCount(a); ++i) {
    ipp_res_t units;
    int y = 0;
    const int x = ippGetResolution(a, i, &y, &units);
    const auto dpi = [units](int v) { return units == IPP_RES_PER_CM ? static_cast<int>(std::lround(v * 2.54)) : v; };
    all.push_back({dpi(x), dpi(y)});
  }
  return all;
}

// A raw queue's device, where it is a printer spoken to over IPP that
// takes no raw text: the words of its refusal; empty when it takes raw
// text or cannot be asked.
std::string refusal_behind(ServerLink& link, ipp_t* queue, IppSides& sides, const BreakLook* brk) {
  // Only a plain ipp:// printer is asked: an ipps:// one would have its
  // credentials remembered for a printer the user never named.
  const std::string device = text_of(queue, "device-uri");
  if (device.rfind("ipp://", 0) != 0) return {};
  // What the printer behind takes, where it answers within a moment; one
  // that cannot be asked is not refused.
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  const std::unique_ptr<IppSide> behind = sides.side(brk, nullptr);
  if (behind->connect({host, port, false}, kBehindTime).reach != IppSide::Reach::kConnected) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, device.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "document-format-supported");
  const IppSide::Answer a = behind->ask(request, resource, -1, kBehindTime);
  if (a.outcome != IppSide::Outcome::kAnswered || a.status >= IPP_STATUS_ERROR_BAD_REQUEST) return {};
  return raw_queue_refusal(link.name(), shown_uri(device), texts_of(a.ipp.get(), "document-format-supported"));
}

}  // namespace

PrinterLook look_at_destination(ServerLink& link, RunAsks& run, IppSides& sides, bool page_maker,
                                const BreakLook* brk) {
  const Ipp attrs = run.ask(link.printer_request(), "the printer's state");
  ipp_t* const p = attrs.get();
  PrinterLook look;
  PrinterTakes takes;
  takes.cups_queue = !link.direct();
  takes.make_and_model = text_of(p, "printer-make-and-model");
  takes.formats = texts_of(p, "document-format-supported");
  takes.raster_types = texts_of(p, "pwg-raster-document-type-supported");
  takes.scaling = texts_of(p, "print-scaling-supported");
  takes.resolutions = resolutions_of(p);
  look.way = print_way(takes, page_maker);
  if (look.way.failure) {
    look.refusal = LedgerFailure{look.way.failure, look.way.cause, StopCause::kRefused};
    return look;
  }
  if (takes.cups_queue && look.way.pages.kind == PageFormat::Kind::kNone) {
    if (std::string refusal = refusal_behind(link, p, sides, brk); !refusal.empty()) {
      look.refusal = LedgerFailure{kDeviceUnavailable, std::move(refusal), StopCause::kRefused};
      return look;
    }
  }
  const std::string message = last_line(text_of(p, "printer-state-message"));
  const PrinterVerdict v =
      printer_state_verdict(number_of(p, "printer-state", 0), texts_of(p, "printer-state-reasons"), OurJobs{});
  if (v.failure) {
    const bool stopped = v.reason == "stopped";
    const std::string what = stopped ? "the queue is stopped" : "reports " + v.reason;
    look.refusal =
        LedgerFailure{v.failure, message.empty() ? what : what + ": " + message,
                      stopped ? StopCause::kQueueStopped : v.failure == kOutOfPaper ? StopCause::kPaperOut : StopCause::kUnknown};
    return look;
  }
  ipp_attribute_t* accepting = ippFindAttribute(p, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting && !ippGetBoolean(accepting, 0)) {
    look.refusal = LedgerFailure{kDeviceFault, message.empty() ? "does not accept jobs" : "does not accept jobs: " + message,
                                 StopCause::kQueueStopped};
    return look;
  }
  look.offers_events =
      offers(p, JobEvents::kCreatePrinterSubscriptions) && offers(p, JobEvents::kGetNotifications);
  return look;
}

}  // namespace kirjuri
