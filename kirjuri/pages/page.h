// One form as one page of its paper: where each character of the form's
// bytes goes, and the bank barcode in the band at the foot of the bank
// transfer form. The bytes are the ones the raw printers get (lines by CR
// LF, columns by character), so the line and column rules stay in the form
// page output; this only places what they made.
//
// Line L, column C is the cell whose top-left corner is ((C-1)/10 in,
// (L-1)/6 in) from the page's top-left corner, moved by the offset; a
// character is 12 pt of a monospace font advancing 0.6 em. Nothing is
// scaled or centred.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirjuri/pages/form_facts.h"

namespace kirjuri {

class PageFont;

// What the user set for pages: the offset of everything on the page, and
// the payee's account (16 digits of the Finnish IBAN; empty: no barcode).
struct PageSettings {
  double offset_x_mm = 0;
  double offset_y_mm = 0;
  std::string account;
};

// Lengths in points (1/72 in).
inline constexpr double kPointsPerMm = 72.0 / 25.4;
inline constexpr double kCellWidth = 7.2;    // 1/10 in
inline constexpr double kCellHeight = 12.0;  // 1/6 in
inline constexpr double kFontSize = 12.0;
inline constexpr double kPageWidth = 210 * kPointsPerMm;
// The band of the barcode: the bottom 13/12 in of the bank transfer form,
// which is the bottom of every form type's page.
inline constexpr double kBandHeight = 78.0;
// The symbol's module, 1/100 in (0.254 mm): whole dots at 300, 600 and 1200
// dpi, so a PDF page and a PWG raster page carry the same symbol, 332
// modules = 84.33 mm from its first bar to its last (the banks' guide takes
// 70 to 105 mm). Its height.
inline constexpr double kModuleWidth = 0.72;
inline constexpr double kSymbolHeight = 12 * kPointsPerMm;
// The symbol starts at the label column of the banks' model form, 8/10 in
// (20.32 mm) from the paper's left edge, and must end by 126.5 mm, 20 mm of
// quiet zone before the payment terms printed on the form from 146.5 mm:
// the 84.33 mm symbol ends at 104.65 mm, within reach of every offset.
inline constexpr double kSymbolLeft = 57.6;
inline constexpr double kSymbolEndsBy = 126.5 * kPointsPerMm;

// A length of a form type's paper (hundredths of a millimetre) in points.
inline constexpr double paper_points(int hundredths_of_mm) { return hundredths_of_mm * 72.0 / 2540.0; }

// Characters of one line that follow each other, from a cell's top-left
// corner (points from the page's top-left, the offset included).
struct TextRun {
  double x = 0;
  double top = 0;
  std::string bytes;  // code page 437; blanks draw nothing
};

// A Code 128 symbol as its bars, in modules from the first bar.
struct Bar {
  int start = 0;
  int width = 0;
};
struct Barcode {
  std::string digits;
  std::vector<Bar> bars;
  int modules = 0;  // from the first bar's left edge to the last bar's right
  // The box of the symbol in points (the offset included); a raster page
  // at a resolution where a module is no whole number of dots makes it
  // narrower, from the same left edge, to give every module whole dots.
  double x = 0, top = 0, width = 0, height = 0;
};

struct PageLayout {
  double width = kPageWidth;
  double height = 0;
  std::vector<TextRun> runs;
  std::optional<Barcode> barcode;
};

// Places one form's bytes. A CR goes back to column 1 and an LF to the next
// line (at column 1), the way the printer channel counts; bytes 32 and up
// are characters, other control bytes take no room. What would fall below
// the page is left off. The barcode is there when the account is set, the
// form is not the alignment page, its reference gives the 54 digits, and no
// character of the form lies in the band.
PageLayout lay_out_page(const FormFacts& form, std::string_view bytes, const PageSettings& settings);

// The bars of the Code 128 symbol of `digits` (an even count) in code set
// C, from libzint; nothing when the library would not encode them in set C
// alone.
std::optional<std::vector<Bar>> code128_set_c_bars(const std::string& digits, int* modules);

// The page maker of the page-taking printers: one form's PDF or PWG raster.
class FormPages : public PageMaker {
 public:
  FormPages(std::shared_ptr<const PageFont> font, PageSettings settings);
  std::string pdf(const FormFacts& form, std::string_view bytes) override;
  std::string pwg_raster(const FormFacts& form, std::string_view bytes, int x_dpi, int y_dpi) override;

 private:
  std::shared_ptr<const PageFont> font_;
  PageSettings settings_;
};

}  // namespace kirjuri
