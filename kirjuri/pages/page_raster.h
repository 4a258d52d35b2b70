// A page as PWG raster (image/pwg-raster), 8-bit grey, for printers that
// take no PDF: drawn with cairo, written with libcups' raster API.
#pragma once

#include <string>

#include "kirjuri/pages/page.h"

namespace kirjuri {

class PageFont;

// The page as a PWG raster document of one page at x_dpi by y_dpi. The
// symbol's modules are whole dots where that keeps it 70 mm wide or more.
std::string pwg_raster(const PageFont& font, const PageLayout& page, int x_dpi, int y_dpi);

}  // namespace kirjuri
