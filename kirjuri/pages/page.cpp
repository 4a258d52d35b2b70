/*
 * Turns one form's bytes into a layout and hands it to the PDF or the raster writer, so both place
 * text and barcode alike. lay_out_page walks the bytes, gathering runs of text and noting ink in
 * the foot band, and then decides on the barcode, whose bars code128_set_c_bars gets from zint.
 * When a condition for the barcode fails, the page keeps its text and goes without one.
 */
#include "kirjuri/pages/page.h"

#include <zint.h>

#include <cmath>

#include "kit/payments/bank_barcode.h"
#include "kirjuri/pages/page_font.h"
#include "kirjuri/pages/page_raster.h"
#include "kirjuri/pages/pdf_document.h"

namespace kirjuri {
namespace {

// Start C, 27 pairs, the check character (11 modules each) and the stop (13).
constexpr int kSetCModules = 11 + 27 * 11 + 11 + 13;
// Without an offset, 332 modules of 0.72 pt are 239.04 pt, so the symbol ends at 296.64 pt, before
// the limit of about 358.6 pt.
static_assert(kSymbolLeft + kSetCModules * kModuleWidth <= kSymbolEndsBy);
static_assert(kSetCModules * kModuleWidth >= 70 * kPointsPerMm && kSetCModules * kModuleWidth <= 105 * kPointsPerMm);

}  // namespace

std::optional<std::vector<Bar>> code128_set_c_bars(const std::string& digits, int* modules) {
  zint_symbol* symbol = ZBarcode_Create();
  if (!symbol) return std::nullopt;
  symbol->symbology = BARCODE_CODE128;
  symbol->show_hrt = 0;
  symbol->whitespace_width = 0;
  symbol->border_width = 0;
  std::optional<std::vector<Bar>> bars;
  const int error = ZBarcode_Encode_and_Buffer_Vector(
      symbol, reinterpret_cast<const unsigned char*>(digits.data()), static_cast<int>(digits.size()), 0);
  // A symbol of any other width used a code set other than C somewhere.
  const int expected = 11 + static_cast<int>(digits.size() / 2) * 11 + 11 + 13;
  // For 54 digits the expected width is 11 + 297 + 11 + 13 = 332 modules. Zint's warnings lie
  // below ZINT_ERROR and still pass.
  if (error < ZINT_ERROR && symbol->vector && symbol->width == expected && digits.size() % 2 == 0) {
    const double unit = symbol->vector->width / symbol->width;
    bars.emplace();
    double first = 0;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
      if (bars->empty()) first = r->x;
      bars->push_back({static_cast<int>(std::lround((r->x - first) / unit)),
                       static_cast<int>(std::lround(r->width / unit))});
    }
    *modules = bars->empty() ? 0 : bars->back().start + bars->back().width;
  }
  ZBarcode_Delete(symbol);
  return bars;
}

PageLayout lay_out_page(const FormFacts& form, std::string_view bytes, const PageSettings& settings) {
  PageLayout page;
  const double dx = settings.offset_x_mm * kPointsPerMm;
  const double dy = settings.offset_y_mm * kPointsPerMm;
  // Forms that carry no facts (none should) are as tall as their lines.
  double lines = 1;
  for (char c : bytes) lines += c == '\n';
  if (form.type.lines > 0) {
    page.width = paper_points(form.type.paper.width);
    page.height = paper_points(form.type.paper.height);
  } else {
    page.height = lines * kCellHeight;
  }
  const double band_top = page.height - kBandHeight;
  bool ink_in_band = false;
  int line = 1;
  int column = 1;
  TextRun* run = nullptr;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r' || byte == '\n') {
      // A CR without an LF keeps the line number, so the text after it becomes a second run over
      // the first.
      line += byte == '\n';
      column = 1;
      run = nullptr;
      continue;
    }
    if (byte < 32) continue;
    const double top = (line - 1) * kCellHeight;
    if (top + kCellHeight > page.height + 1e-9) {
      // Below the page: not drawn, and whatever it is, it is not a band
      // left to the barcode.
      ink_in_band = ink_in_band || (byte != ' ' && byte != 255);
    } else {
      if (byte != ' ' && byte != 255 && top + kCellHeight > band_top + 1e-9) ink_in_band = true;
      if (!run) {
        page.runs.push_back({(column - 1) * kCellWidth + dx, top + dy, std::string()});
        run = &page.runs.back();
      }
      // Leading and inner blanks stay in the run, so a byte's index still gives its column.
      run->bytes.push_back(c);
    }
    ++column;
  }
  // Trailing blanks draw nothing.
  for (TextRun& r : page.runs) r.bytes.erase(r.bytes.find_last_not_of(" \xff") + 1);
  // A run of blanks alone is empty by now: npos + 1 wraps to 0, and the erase took it all.
  std::erase_if(page.runs, [](const TextRun& r) { return r.bytes.empty(); });

  // The barcode goes with the reference the form shows.
  if (settings.account.empty() || form.alignment || ink_in_band || form.reference.empty() ||
      bytes.find(form.reference) == std::string_view::npos)
    return page;
  const auto digits = kit::bank_barcode_digits(settings.account, form.reference);
  if (!digits) return page;
  Barcode code;
  code.digits = *digits;
  auto bars = code128_set_c_bars(code.digits, &code.modules);
  if (!bars || code.modules != kSetCModules) return page;
  code.bars = std::move(*bars);
  code.width = code.modules * kModuleWidth;
  code.height = kSymbolHeight;
  code.x = kSymbolLeft + dx;
  code.top = band_top + (kBandHeight - code.height) / 2 + dy;
  page.barcode = std::move(code);
  return page;
}

FormPages::FormPages(std::shared_ptr<const PageFont> font, PageSettings settings)
    : font_(std::move(font)), settings_(std::move(settings)) {}

std::string FormPages::pdf(const FormFacts& form, std::string_view bytes) {
  PdfDocument document(font_);
  return document.add_page(lay_out_page(form, bytes, settings_));
}

std::string FormPages::pwg_raster(const FormFacts& form, std::string_view bytes, int x_dpi, int y_dpi) {
  return kirjuri::pwg_raster(*font_, lay_out_page(form, bytes, settings_), x_dpi, y_dpi);
}

}  // namespace kirjuri
