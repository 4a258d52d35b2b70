// How a print server's destination gets the forms, from what it says it
// takes: raw bytes or pages, and the pages' format.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kirjuri/print_module/print_capabilities.h"

namespace {

using kirjuri::PageFormat;
using Kind = kirjuri::PageFormat::Kind;

// One row of the table below: the three lists a printer names, and the page format that must
// follow from them. `what` only labels a failure.
struct Case {
  const char* what;
  std::vector<std::string> formats;
  std::vector<kirjuri::Resolution> resolutions;
  std::vector<std::string> types;
  Kind kind;
  // Rows that expect PDF or nothing leave these at 0, since the loop compares the resolution for
  // PWG raster alone.
  int x_dpi = 0, y_dpi = 0;
};

// PDF wins wherever it stands in the list. Raster comes second and needs `sgray_8` among the
// types, though an empty type list is accepted while a list without it gives `kNone`.
TEST(PageFormat, FromWhatThePrinterTakes) {
  const std::vector<std::string> raster{"application/octet-stream", "image/pwg-raster"};
  const std::vector<std::string> grey{"black_1", "sgray_8", "srgb_8"};
  // The resolution nearest 300 dpi is expected: of 150 and 1200 it is 150, being 150 away against
  // 900. With 200 and 400 both are 100 away, and the finer one is taken. An empty list gives 300
  // by 300.
  const Case cases[] = {
      {"PDF first", {"image/pwg-raster", "application/pdf"}, {{600, 600}}, grey, Kind::kPdf},
      {"PDF, no raster", {"application/pdf"}, {}, {}, Kind::kPdf},
      {"300 dpi where offered", raster, {{150, 150}, {300, 300}, {600, 600}}, grey, Kind::kPwgRaster, 300, 300},
      {"the nearest", raster, {{600, 600}, {1200, 1200}}, grey, Kind::kPwgRaster, 600, 600},
      {"the nearest below", raster, {{150, 150}, {1200, 1200}}, grey, Kind::kPwgRaster, 150, 150},
      {"the finer of two as near", raster, {{200, 200}, {400, 400}}, grey, Kind::kPwgRaster, 400, 400},
      {"across and down apart", raster, {{600, 300}, {1200, 600}}, grey, Kind::kPwgRaster, 600, 300},
      {"no resolution named", raster, {}, grey, Kind::kPwgRaster, 300, 300},
      {"no type named", raster, {{300, 300}}, {}, Kind::kPwgRaster, 300, 300},
      {"no 8-bit grey", raster, {{300, 300}}, {"black_1", "srgb_8"}, Kind::kNone},
      {"neither", {"application/octet-stream", "image/jpeg", "image/urf"}, {{300, 300}}, grey, Kind::kNone},
      {"nothing", {}, {}, {}, Kind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageFormat f = kirjuri::page_format(c.formats, c.resolutions, c.types);
    EXPECT_EQ(f.kind, c.kind);
    if (c.kind == Kind::kPwgRaster) {
      EXPECT_EQ(f.x_dpi, c.x_dpi);
      EXPECT_EQ(f.y_dpi, c.y_dpi);
    }
  }
}

// The lists at the end default to empty, meaning the printer names none. They go by position, so a
// row that sets `scaling` must pass `{}` for the resolutions and types before it.
kirjuri::PrinterTakes takes(bool cups_queue, std::string model, std::vector<std::string> formats,
                            std::vector<kirjuri::Resolution> resolutions = {}, std::vector<std::string> types = {},
                            std::vector<std::string> scaling = {}) {
  kirjuri::PrinterTakes t;
  t.cups_queue = cups_queue;
  t.make_and_model = std::move(model);
  t.formats = std::move(formats);
  t.resolutions = std::move(resolutions);
  t.raster_types = std::move(types);
  t.scaling = std::move(scaling);
  return t;
}

// A CUPS queue is raw by its model here, even with no formats named, while one with a driver gets
// PDF although it lists the raw format too. Any other printer gets raw only if it lists that
// format; `application/octet-stream` does not count.
TEST(PrintWay, RawOrPagesAndTheirFormat) {
  struct WayCase {
    const char* what;
    kirjuri::PrinterTakes takes;
    // False where no pages can be made: a raw destination still works, but one that takes only PDF
    // ends with a cause.
    bool page_maker;
    Kind pages;
    std::string format;
    bool unscaled;
    std::string cause;  // empty: usable
  };
  const std::string kRaw = "application/vnd.cups-raw";
  // The formats in a cause leave out `application/octet-stream`, so JPEG beside it reads
  // `(image/jpeg)`, and alone it has a wording of its own. Nine formats are cut to eight and
  // `...`.
  const WayCase cases[] = {
      {"a raw CUPS queue", takes(true, "Local Raw Printer", {kRaw, "application/pdf"}), true, Kind::kNone, kRaw, false, ""},
      {"a raw queue needs no page maker", takes(true, "Local Raw Printer", {}), false, Kind::kNone, kRaw, false, ""},
      {"a CUPS queue with a driver gets PDF, unscaled", takes(true, "HP LaserJet", {kRaw, "application/pdf"}), true,
       Kind::kPdf, "application/pdf", true, ""},
      {"a printer that takes raw", takes(false, "Test Printer", {kRaw}), true, Kind::kNone, kRaw, false, ""},
      {"a printer: unscaled only where it names none",
       takes(false, "Laser", {"application/pdf"}, {}, {}, {"auto", "fit"}), true, Kind::kPdf, "application/pdf", false, ""},
      {"a printer that names none", takes(false, "Laser", {"application/pdf"}, {}, {}, {"auto", "none"}), true, Kind::kPdf,
       "application/pdf", true, ""},
      {"PWG raster", takes(false, "Laser", {"image/pwg-raster"}, {{300, 300}}, {"sgray_8"}), true, Kind::kPwgRaster,
       "image/pwg-raster", false, ""},
      {"detect-the-format is no raw text", takes(false, "Laser", {"application/octet-stream", "application/pdf"}), false,
       Kind::kNone, "", false, "takes no raw text (application/pdf)"},
      {"neither, with its formats", takes(false, "Laser", {"image/jpeg", "application/octet-stream"}), true, Kind::kNone, "",
       false, "takes neither PDF nor PWG raster of 8-bit grey (image/jpeg)"},
      {"no formats at all", takes(false, "Laser", {}), true, Kind::kNone, "", false,
       "takes neither PDF nor PWG raster of 8-bit grey (no formats named)"},
      {"only the format it detects", takes(false, "Laser", {"application/octet-stream"}), true, Kind::kNone, "", false,
       "takes neither PDF nor PWG raster of 8-bit grey (only application/octet-stream, a format it detects)"},
      {"at most eight named", takes(false, "L", {"a/1", "a/2", "a/3", "a/4", "a/5", "a/6", "a/7", "a/8", "a/9"}), true,
       Kind::kNone, "", false, "takes neither PDF nor PWG raster of 8-bit grey (a/1, a/2, a/3, a/4, a/5, a/6, a/7, a/8, ...)"},
  };
  for (const WayCase& c : cases) {
    SCOPED_TRACE(c.what);
    const kirjuri::PrintWay way = kirjuri::print_way(c.takes, c.page_maker);
    EXPECT_EQ(way.cause, c.cause);
    // The failure number and the cause go together: 0 exactly when the cause is empty.
    EXPECT_EQ(way.failure, c.cause.empty() ? 0 : 68);
    // For an unusable destination the remaining fields are not compared, so their values in such
    // rows are mere fillers.
    if (!c.cause.empty()) continue;
    EXPECT_EQ(way.pages.kind, c.pages);
    EXPECT_EQ(way.format, c.format);
    EXPECT_EQ(way.unscaled, c.unscaled);
  }
}

}  // namespace
