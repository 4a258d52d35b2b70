// The choice of raw bytes or pages, and of the pages' format.
#include "kirjuri/print_module/print_capabilities.h"

#include <algorithm>
#include <cstdlib>

#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"

namespace kirjuri {

namespace {

constexpr const char* kRawFormat = "application/vnd.cups-raw";
constexpr const char* kRawModel = "Local Raw Printer";
constexpr const char* kPdfFormat = "application/pdf";
constexpr const char* kRasterFormat = "image/pwg-raster";
constexpr const char* kRasterType = "sgray_8";
// The resolution of PWG raster pages where the printer offers it.
constexpr int kRasterDpi = 300;
// The most formats a cause line names.
constexpr std::size_t kFormatsNamed = 8;

bool takes(const std::vector<std::string>& all, const char* one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

// The formats a destination takes, for a cause line.
std::string formats_named(const std::vector<std::string>& formats) {
  std::string named;
  std::size_t count = 0;
  bool detected = false;
  for (const std::string& f : formats) {
    // "Any format, detected": not raw text, and no page format either.
    if (f == "application/octet-stream") {
      detected = true;
      continue;
    }
    // The count is tested before it grows, so eight formats are named and a ninth becomes ", ...";
    // octet-stream entries were skipped above and use up no place.
    if (count++ == kFormatsNamed) {
      named += ", ...";
      break;
    }
    named += (named.empty() ? "" : ", ") + kit::last_line(f);
  }
  if (named.empty()) return detected ? "only application/octet-stream, a format it detects" : "no formats named";
  return named;
}

}  // namespace

// PDF wins whenever it is offered, and then the resolutions are not looked at. An empty list of
// raster types does not rule raster out; only a list without sgray_8 does.
PageFormat page_format(const std::vector<std::string>& formats, const std::vector<Resolution>& resolutions,
                       const std::vector<std::string>& raster_types) {
  if (takes(formats, kPdfFormat)) return {PageFormat::Kind::kPdf};
  if (!takes(formats, kRasterFormat) || (!raster_types.empty() && !takes(raster_types, kRasterType))) return {};
  PageFormat raster{PageFormat::Kind::kPwgRaster, kRasterDpi, kRasterDpi};
  // Both axes count: 600x600 is 600 away from 300x300, 200x200 only 200, so 200x200 is taken. On a
  // tie the finer one wins, as 400x400 does over 200x200, in whatever order they are listed.
  const auto distance = [](const Resolution& r) { return std::abs(r.x - kRasterDpi) + std::abs(r.y - kRasterDpi); };
  const Resolution* best = nullptr;
  for (const Resolution& r : resolutions) {
    if (r.x <= 0 || r.y <= 0) continue;
    if (!best || distance(r) < distance(*best) || (distance(r) == distance(*best) && r.x + r.y > best->x + best->y))
      best = &r;
  }
  // With no usable resolution told, the raster stays at 300x300.
  if (best) {
    raster.x_dpi = best->x;
    raster.y_dpi = best->y;
  }
  return raster;
}

PrintWay print_way(const PrinterTakes& t, bool page_maker) {
  PrintWay way;
  // A CUPS queue is raw by its exact model name alone, whatever formats it lists; a printer spoken
  // to directly is raw when it lists the raw format. Raw is tried first, so such a destination
  // gets no pages even if it takes PDF.
  const bool raw = t.cups_queue ? t.make_and_model == kRawModel : takes(t.formats, kRawFormat);
  if (raw) {
    way.format = kRawFormat;
    return way;
  }
  if (!page_maker) {
    way.failure = kit::kDeviceUnavailable;
    way.cause = "takes no raw text (" + formats_named(t.formats) + ")";
    return way;
  }
  way.pages = page_format(t.formats, t.resolutions, t.raster_types);
  if (way.pages.kind == PageFormat::Kind::kNone) {
    way.failure = kit::kDeviceUnavailable;
    way.cause = "takes neither PDF nor PWG raster of 8-bit grey (" + formats_named(t.formats) + ")";
    return way;
  }
  way.format = way.pages.kind == PageFormat::Kind::kPdf ? kPdfFormat : kRasterFormat;
  // A CUPS queue counts as unscaled without its scaling list being asked; a direct printer must
  // list "none".
  way.unscaled = t.cups_queue || takes(t.scaling, "none");
  return way;
}

std::string raw_queue_refusal(const std::string& queue, const std::string& device_uri,
                              const std::vector<std::string>& formats) {
  // rfind from position 0 matches only at the start, so this is a prefix test. An empty result
  // means no refusal: for another kind of device, or when the printer named no formats and nothing
  // can be held against it.
  const bool over_ipp = device_uri.rfind("ipp://", 0) == 0 || device_uri.rfind("ipps://", 0) == 0;
  if (!over_ipp || formats.empty()) return {};
  // One of these text formats is enough to let the queue pass.
  for (const char* text : {kRawFormat, "text/plain", "application/vnd.hp-pcl"})
    if (takes(formats, text)) return {};
  const std::string printer = kit::last_line(device_uri);
  return "the raw queue " + queue + " feeds " + printer + ", which takes no raw text (" + formats_named(formats) +
         "): give the queue a driver (lpadmin -p " + queue + " -m everywhere) or name the printer itself (KIRJURI_PRINTER=" +
         printer + ")";
}

}  // namespace kirjuri
