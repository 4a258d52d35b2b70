/*
 * Draws a page layout with cairo as a map of ink coverage, then inverts it row by row into a
 * one-page PWG raster held in a string. The CUPS header is made first, because its width and
 * height in dots size the cairo surface. Text is drawn in points under a scale, the barcode in
 * device dots. Failures in cairo or CUPS end in an exception, not in a partial document.
 */
#include "kirjuri/pages/page_raster.h"

#include <cairo.h>
#include <cups/raster.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "kirjuri/pages/page_font.h"

namespace kirjuri {
namespace {

void draw(cairo_t* cr, const PageFont& font, const PageLayout& page, int x_dpi, int y_dpi) {
  const double sx = x_dpi / 72.0;
  const double sy = y_dpi / 72.0;
  cairo_scale(cr, sx, sy);
  cairo_set_font_face(cr, font.cairo_face());
  cairo_set_font_size(cr, kFontSize);
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting would fit outlines and advances to the dots; without it the glyphs keep their shape
  // and the 1/10 inch pitch at every resolution.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  // 750 units of 1000 at 12 pt put the baseline 9 pt below the top of the cell.
  const double baseline = kCellAboveBaseline * kFontSize / 1000;
  std::vector<cairo_glyph_t> glyphs;
  for (const TextRun& run : page.runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.bytes[i]);
      // Skipped blanks still count in i, so the characters after them keep their columns.
      if (byte == ' ' || byte == 255) continue;
      const PageFont::Glyph& g = font.glyph(byte);
      const double x = run.x + i * kCellWidth;
      const cairo_glyph_t glyph{g.index, x, run.top + baseline};
      if (!g.overhangs) {
        glyphs.push_back(glyph);
        continue;
      }
      // A clip only ever narrows the one before it, so without the save and restore the next glyph
      // would be cut by this cell too.
      cairo_save(cr);
      cairo_rectangle(cr, x, run.top, kCellWidth, kCellHeight);
      cairo_clip(cr);
      cairo_show_glyphs(cr, &glyph, 1);
      cairo_restore(cr);
    }
  }
  if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  if (page.barcode) {
    // The bars in device space from the symbol's left edge, each module a
    // whole number of dots (1/100 in is 3 at 300 dpi) where the symbol
    // stays 70 mm wide or more; a module of a fraction of a dot makes the
    // symbol no wider than it is.
    const Barcode& code = *page.barcode;
    // From here on units are dots, so the points of the layout are multiplied by sx and sy by
    // hand.
    cairo_identity_matrix(cr);
    const double exact = code.width * sx / code.modules;
    // At 300 dpi a module is 3 dots, and the small addition keeps a computed 2.9999999 from
    // becoming 2. At 360 dpi 3.6 becomes 3, and 996 dots are still 70.3 mm. At 180 dpi 1.8 would
    // become 1 and the symbol 46.8 mm, so the next line goes back to 1.8.
    double module = std::floor(exact + 1e-6);
    if (module * code.modules < 70 * kPointsPerMm * sx) module = exact;
    // The box starts on a whole dot, so bars of whole-dot modules get sharp edges without grey.
    const double left = std::round(code.x * sx);
    const double top = std::round(code.top * sy);
    const double height = std::round(code.height * sy);
    for (const Bar& bar : code.bars) cairo_rectangle(cr, left + bar.start * module, top, bar.width * module, height);
    cairo_fill(cr);
  }
}

// Owns the surface, so it is released also when drawing or writing throws.
struct Drawn {
  cairo_surface_t* surface = nullptr;
  ~Drawn() {
    if (surface) cairo_surface_destroy(surface);
  }
};

// The page drawn as coverage (A8: the ink) on a surface of width x height.
void draw_coverage(Drawn& drawn, const PageFont& font, const PageLayout& page, int x_dpi, int y_dpi, int width,
                   int height) {
  drawn.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(drawn.surface) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
  cairo_t* cr = cairo_create(drawn.surface);
  draw(cr, font, page, x_dpi, y_dpi);
  // A cairo context keeps its first error, so this one check covers all the calls in draw; it has
  // to come before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
  // Cairo must finish pending drawing before the pixels are read directly.
  cairo_surface_flush(drawn.surface);
}

// Takes the whole buffer each time and reports its full length, which tells CUPS that the write
// succeeded.
ssize_t append(void* ctx, unsigned char* buffer, size_t length) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(buffer), length);
  return static_cast<ssize_t>(length);
}

}  // namespace

std::string pwg_raster(const PageFont& font, const PageLayout& page, int x_dpi, int y_dpi) {
  // The page's own size as the media, in hundredths of a millimetre.
  const int width_hmm = static_cast<int>(std::lround(page.width / kPointsPerMm * 100));
  const int height_hmm = static_cast<int>(std::lround(page.height / kPointsPerMm * 100));
  pwg_media_t* media = pwgMediaForSize(width_hmm, height_hmm);
  cups_page_header2_t header;
  if (!media || !cupsRasterInitPWGHeader(&header, media, "sgray_8", x_dpi, y_dpi, "one-sided", nullptr))
    throw std::runtime_error("no PWG raster header for this page");
  header.cupsInteger[0] = 1;  // the total page count
  Drawn drawn;
  draw_coverage(drawn, font, page, x_dpi, y_dpi, static_cast<int>(header.cupsWidth),
                static_cast<int>(header.cupsHeight));
  std::string out;
  cups_raster_t* raster = cupsRasterOpenIO(append, &out, CUPS_RASTER_WRITE_PWG);
  if (!raster) throw std::runtime_error("the PWG raster cannot be written");
  bool ok = cupsRasterWriteHeader2(raster, &header) != 0;
  const unsigned char* data = cairo_image_surface_get_data(drawn.surface);
  // Cairo may pad its rows, so row y starts at y * stride and not at y * width.
  const int stride = cairo_image_surface_get_stride(drawn.surface);
  std::vector<unsigned char> row(header.cupsBytesPerLine);
  for (unsigned y = 0; ok && y < header.cupsHeight; ++y) {
    // Coverage 255 is full ink but grey 255 is white, so the values are turned round: 255 becomes
    // 0, black.
    for (unsigned x = 0; x < header.cupsWidth; ++x) row[x] = static_cast<unsigned char>(255 - data[y * stride + x]);
    ok = cupsRasterWritePixels(raster, row.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
  }
  // The raster is closed before the result is checked, so a failed write does not leak it.
  cupsRasterClose(raster);
  if (!ok) throw std::runtime_error("the PWG raster cannot be written");
  return out;
}

}  // namespace kirjuri
