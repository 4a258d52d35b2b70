// The page format of a print server's destination that takes no raw bytes,
// from what the printer says it takes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kirjuri/destinations/printer_cups.h"

namespace {

using kirjuri::PageFormat;
using Kind = kirjuri::PageFormat::Kind;

// The rows fill this by position, so the order of the members matters; a row that expects no
// raster leaves off the two resolutions at the end.
struct Case {
  const char* what;
  std::vector<std::string> formats;
  std::vector<kirjuri::Resolution> resolutions;
  std::vector<std::string> types;
  Kind kind;
  int x_dpi = 0, y_dpi = 0;
};

TEST(PageFormat, FromWhatThePrinterTakes) {
  const std::vector<std::string> raster{"application/octet-stream", "image/pwg-raster"};
  // Of these, sgray_8 decides: a raster printer that lists types without it gets kNone, while one
  // that lists no types at all still gets raster.
  const std::vector<std::string> grey{"black_1", "sgray_8", "srgb_8"};
  // Nearness is to 300 dpi: 150 is 150 away and 1200 is 900 away, so 150 wins; 200 and 400 are
  // both 100 away, and the finer 400 is taken.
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
    // The resolution is compared for raster alone, so the PDF row that offers 600 by 600 does not
    // pin what x_dpi and y_dpi then hold.
    if (c.kind == Kind::kPwgRaster) {
      EXPECT_EQ(f.x_dpi, c.x_dpi);
      EXPECT_EQ(f.y_dpi, c.y_dpi);
    }
  }
}

}  // namespace
