// Form pages read back as their reader sees them: poppler's words and their
// boxes for where every character is and its pitch, poppler's rendering for
// where the ink is, zbar for the barcode; and the PWG raster page read back
// with libcups. The forms are the real bytes of the form page output.
#include "kirjuri/pages/page.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "kit/payments/bank_barcode.h"
#include "kirjuri/form_page.h"
#include "kirjuri/pages/page_font.h"
#include "support/capturing_sink.h"
#include "support/page_readback.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using kirjuri::kPointsPerMm;

constexpr double kTolerance = 0.5;  // points
const std::string kAccount = "FI79 4405 2020 0360 82";

struct Form {
  kirjuri::FormFacts facts;
  std::string bytes;
};

// A form of the form type numbered `type`.
Form form(const std::string& reference, const std::string& line, const std::string& column, int type,
          kirjuri::FormMode mode = kirjuri::FormMode::kNormal) {
  CapturingSink sink;
  kirjuri::FormChannel printer(sink);
  kirjuri::form_page(printer, reference, line, column, *kirjuri::form_type(type), mode);
  return {sink.facts.at(0), sink.bytes()};
}

// The words of a form's bytes as the rule places them: line L, column C at
// ((C-1)/10 in, (L-1)/6 in) plus the offset, each character 7.2 pt wide.
struct Expected {
  double x, y;
  std::string text;
};
std::vector<Expected> expected_words(const std::string& bytes, double dx, double dy, double page_height) {
  std::vector<Expected> out;
  int line = 1;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string text = bytes.substr(start, end - start);
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == ' ') {
        ++i;
        continue;
      }
      const std::size_t j = std::min(text.find(' ', i), text.size());
      // A cell moved off the page is not there to read.
      if ((line - 1) * 12.0 + dy >= 0 && line * 12.0 + dy <= page_height)
        out.push_back({static_cast<double>(i) * 7.2 + dx, (line - 1) * 12.0 + dy, text.substr(i, j - i)});
      i = j;
    }
    ++line;
    start = end + 2;
  }
  return out;
}

class Pages : public TempDirTest {
 protected:
  std::shared_ptr<const kirjuri::PageFont> font = kirjuri::PageFont::load();

  kirjuri::PageSettings settings(double dx_mm, double dy_mm, bool account) {
    return {dx_mm, dy_mm, account ? *kit::finnish_account(kAccount) : ""};
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir() / name).string();
    put(path, bytes);
    return path;
  }

  // Every character in its cell within the tolerance, and the pitch.
  void expect_words_in_cells(const PdfPage& page, const Form& f, double dx, double dy) {
    const auto expected = expected_words(f.bytes, dx, dy, page.height);
    // pdftotext gives the words in its reading order: compare them line by line.
    std::vector<PdfWord> words = page.words;
    std::sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
      return std::lround(a.y0) != std::lround(b.y0) ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const PdfWord& w = words[i];
      const Expected& e = expected[i];
      EXPECT_EQ(w.text, e.text);
      EXPECT_NEAR(w.x0, e.x, kTolerance) << e.text;
      EXPECT_NEAR(w.y0, e.y, kTolerance) << e.text;
      EXPECT_NEAR(w.y1 - w.y0, 12, kTolerance) << e.text;
      EXPECT_NEAR(w.x1 - w.x0, 7.2 * e.text.size(), kTolerance) << e.text;
    }
  }

  // No dark pixel outside the cells of the characters and the barcode's box
  // (one pixel of anti-aliasing around them allowed).
  void expect_ink_only_in_cells(const Grey& g, double px_per_pt, const Form& f, double dx, double dy,
                                const kirjuri::PageLayout& layout) {
    std::vector<bool> allowed(g.pixels.size(), false);
    auto allow = [&](double x0, double y0, double x1, double y1) {
      for (int y = static_cast<int>(std::floor(y0 * px_per_pt)) - 1; y <= std::ceil(y1 * px_per_pt); ++y)
        for (int x = static_cast<int>(std::floor(x0 * px_per_pt)) - 1; x <= std::ceil(x1 * px_per_pt); ++x)
          if (x >= 0 && y >= 0 && x < g.width && y < g.height) allowed[static_cast<std::size_t>(y) * g.width + x] = true;
    };
    for (const Expected& e : expected_words(f.bytes, dx, dy, 1e9)) allow(e.x, e.y, e.x + 7.2 * e.text.size(), e.y + 12);
    if (layout.barcode) {
      const auto& b = *layout.barcode;
      allow(b.x, b.top, b.x + b.width, b.top + b.height);
    }
    int stray = 0;
    for (std::size_t i = 0; i < g.pixels.size(); ++i) stray += g.pixels[i] < 128 && !allowed[i];
    EXPECT_EQ(stray, 0) << "dark pixels outside the cells";
  }

  // The symbol's bars from the first to the last, as the image has them:
  // `width_pt` wide (the guide's 70 to 105 mm), 10 to 12.7 mm high, in the
  // band; from the label column of the banks' model form, 8/10 in =
  // 20.32 mm from the paper's left edge, and ending by 126.5 mm, 20 mm
  // before the payment terms printed from 146.5 mm.
  void expect_symbol_in_band(const Grey& g, double px_per_pt, double page_height, double dx, double dy,
                             double width_pt) {
    const int band_top = static_cast<int>(std::floor((page_height - 78 + dy) * px_per_pt));
    const InkBox box = ink_box(g, 0, band_top, g.width - 1, g.height - 1);
    ASSERT_FALSE(box.empty()) << "no barcode in the band";
    const double x0 = box.x0 / px_per_pt - dx, x1 = (box.x1 + 1) / px_per_pt - dx;
    const double y0 = box.y0 / px_per_pt - dy, y1 = (box.y1 + 1) / px_per_pt - dy;
    EXPECT_NEAR(x1 - x0, width_pt, 2 / px_per_pt);
    EXPECT_GE(x1 - x0, 70 * kPointsPerMm - kTolerance);
    EXPECT_LE(x1 - x0, 105 * kPointsPerMm + kTolerance);
    EXPECT_NEAR(x0, 20.32 * kPointsPerMm, 1 * kPointsPerMm);
    EXPECT_LE(x1, 126.5 * kPointsPerMm);
    EXPECT_GE(y1 - y0, 10 * kPointsPerMm - kTolerance);
    EXPECT_LE(y1 - y0, 12.7 * kPointsPerMm + kTolerance);
    EXPECT_GE(y0, page_height - 78);
    EXPECT_LE(y1, page_height);
  }
};

// 332 modules of 1/100 in: 84.33 mm, 3 dots a module at 300 dpi.
constexpr double kSymbolPoints = 332 * 0.72;

struct PageCase {
  const char* name;
  std::string reference, line, column;
  int type;  // the form type's number
  kirjuri::FormMode mode;
  double dx_mm, dy_mm;
  double height_pt;
  std::string digits;  // of the barcode; empty: none
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PdfPage : public Pages, public testing::WithParamInterface<PageCase> {};

TEST_P(PdfPage, EveryCharacterInItsCellAndTheBarcodeDecodes) {
  const PageCase& c = GetParam();
  const Form f = form(c.reference, c.line, c.column, c.type, c.mode);
  const auto s = settings(c.dx_mm, c.dy_mm, true);
  kirjuri::FormPages pages(font, s);
  const std::string pdf = file("form.pdf", pages.pdf(f.facts, f.bytes));
  const double dx = c.dx_mm * kPointsPerMm, dy = c.dy_mm * kPointsPerMm;

  const auto read = pdf_words(pdf);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_NEAR(read[0].width, 210 * kPointsPerMm, 0.01);
  EXPECT_NEAR(read[0].height, c.height_pt, 0.01);
  expect_words_in_cells(read[0], f, dx, dy);

  const kirjuri::PageLayout layout = kirjuri::lay_out_page(f.facts, f.bytes, s);
  const Grey ink = render_pdf_page(pdf, 1, 144);
  expect_ink_only_in_cells(ink, 2, f, dx, dy, layout);
  const Grey fine = render_pdf_page(pdf, 1, 600, c.height_pt - 100);
  write_pgm((dir() / "form.pgm").string(), fine);
  const auto decoded = barcodes_in((dir() / "form.pgm").string());
  // Without a barcode the band holds nothing but the form's characters.
  EXPECT_EQ(layout.barcode.has_value(), !c.digits.empty());
  if (c.digits.empty()) {
    EXPECT_TRUE(decoded.empty());
  } else {
    EXPECT_EQ(decoded, std::vector<std::string>{c.digits});
    expect_symbol_in_band(ink, 2, c.height_pt, dx, dy, kSymbolPoints);
  }
}

const std::string kV4 = "479440520200360820000000000000000868516259619897000000";
const std::string kV5 = "579440520200360820000000009000000868516259619897000000";

INSTANTIATE_TEST_SUITE_P(
    Forms, PdfPage,
    testing::Values(
        PageCase{"ContinuousTwelveInch", "868516259619897", "30", "40", 1, kirjuri::FormMode::kNormal, 0, 0, 864, kV4},
        PageCase{"LooseA4Moved", "RF09 8685 1625 9619 897", "62", "70", 2, kirjuri::FormMode::kNormal, 3.5, -2.25, 297 * kPointsPerMm, kV5},
        PageCase{"FourInchMovedBack", "868516259619897", "17", "5", 3, kirjuri::FormMode::kNormal, -4, 1.5, 288, kV4},
        // The reference line in the band: no barcode.
        PageCase{"FourInchLineInTheBand", "868516259619897", "18", "5", 3, kirjuri::FormMode::kNormal, 0, 0, 288, ""},
        PageCase{"AlignmentPage", "123456789012345678", "30", "10", 1, kirjuri::FormMode::kAlignment, 1.25, 2, 864, ""},
        PageCase{"AlignmentPageFourInch", "123456789012345678", "3", "62", 3, kirjuri::FormMode::kAlignment, 0, 0, 288, ""},
        PageCase{"WrongCheckDigit", "868516259619898", "30", "40", 1, kirjuri::FormMode::kNormal, 0, 0, 864, ""},
        PageCase{"Letters", "ABC123", "30", "40", 1, kirjuri::FormMode::kNormal, 0, 0, 864, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pages, EveryGlyphOfCodePage437IsInItsCell) {
  // Every character from 33 to 254 on every other column of every other
  // line, so that the cells around each one are blank.
  std::string bytes;
  int count = 0;
  for (int b = 33; b < 255; ++b) {
    bytes.push_back(static_cast<char>(b));
    bytes += ' ';
    if (++count % 40 == 0) bytes += "\r\n\r\n";
  }
  const Form f{{*kirjuri::form_type(3), false, ""}, bytes};
  kirjuri::FormPages pages(font, settings(0, 0, false));
  const std::string pdf = file("glyphs.pdf", pages.pdf(f.facts, f.bytes));
  // At 8 pixels a point a cell is 57.6 x 96 pixels.
  const Grey g = render_pdf_page(pdf, 1, 576);
  for (int b = 33; b < 255; ++b) {
    const int i = b - 33, line = 2 * (i / 40), column = 2 * (i % 40);
    // The pixels that touch the cell, and 6 pt of blank around them.
    const int x0 = static_cast<int>(std::floor(column * 57.6)), y0 = line * 96;
    const int x1 = static_cast<int>(std::ceil((column + 1) * 57.6)) - 1, y1 = y0 + 95;
    const InkBox around = ink_box(g, x0 - 48, y0 - 48, x1 + 48, y1 + 48);
    // A box-drawing glyph's edge lies on the cell's edge: one pixel (1/8 pt)
    // of anti-aliasing beyond it.
    const InkBox inside = ink_box(g, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
    EXPECT_FALSE(inside.empty()) << "no ink for byte " << b;
    EXPECT_EQ(around.x0, inside.x0) << "byte " << b;
    EXPECT_EQ(around.x1, inside.x1) << "byte " << b;
    EXPECT_EQ(around.y0, inside.y0) << "byte " << b;
    EXPECT_EQ(around.y1, inside.y1) << "byte " << b;
  }
  // The text is the glyphs of code page 437 (an alpha, a box corner).
  const auto read = pdf_words(pdf);
  ASSERT_EQ(read.size(), 1u);
  std::string all;
  for (const auto& w : read[0].words) all += w.text;
  EXPECT_NE(all.find("\u03b1"), std::string::npos);
  EXPECT_NE(all.find("\u2554"), std::string::npos);
  EXPECT_NE(command_output("pdffonts " + pdf).find("NimbusMonoPS-Regular                 Type 1C (OT)      Custom           yes"),
            std::string::npos)
      << "the font is not embedded";
}

TEST_F(Pages, LinesAndColumnsFollowThePrinterChannelsCount) {
  // A CR goes back to column 1 (overprinting), an LF to the next line,
  // other control bytes take no room, and lines below the page are not
  // drawn.
  const kirjuri::FormFacts facts{*kirjuri::form_type(3), false, ""};
  const auto page = kirjuri::lay_out_page(facts, "ab\rX\ncd\x07" "e\r\n" + std::string(30, '\n') + "gone", settings(0, 0, false));
  ASSERT_EQ(page.runs.size(), 3u);
  EXPECT_EQ(page.runs[0].bytes, "ab");
  EXPECT_EQ(page.runs[1].bytes, "X");
  EXPECT_EQ(page.runs[1].x, 0);
  EXPECT_EQ(page.runs[2].bytes, "cde");
  EXPECT_EQ(page.runs[2].top, 12);
}

TEST_F(Pages, BarcodeOnlyWhereTheBandIsFree) {
  const auto s = settings(0, 0, true);
  struct Case {
    const char* name;
    Form f;
    kirjuri::PageSettings s;
    bool barcode;
  } cases[] = {
      {"twelve inch, line 65", form("868516259619897", "65", "1", 1), s, true},
      {"twelve inch, line 66 reaches the band", form("868516259619897", "66", "1", 1), s, false},
      {"A4, line 63", form("868516259619897", "63", "1", 2), s, true},
      {"A4, line 64 reaches the band", form("868516259619897", "64", "1", 2), s, false},
      {"four inch, line 17", form("868516259619897", "17", "1", 3), s, true},
      {"no account", form("868516259619897", "17", "1", 3), settings(0, 0, false), false},
      {"no reference on the form", form("868516259619897", "0", "1", 3), s, false},
      {"alignment page", form("868516259619897", "30", "1", 1, kirjuri::FormMode::kAlignment), s, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kirjuri::lay_out_page(c.f.facts, c.f.bytes, c.s).barcode.has_value(), c.barcode) << c.name;
}

// The one page of a PWG raster file as libcups reads it, and its header.
Grey read_raster(const std::string& path, cups_page_header2_t* h) {
  Grey g;
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
  EXPECT_NE(r, nullptr);
  if (!r || !cupsRasterReadHeader2(r, h)) {
    ADD_FAILURE() << "no page in " << path;
  } else {
    g.width = static_cast<int>(h->cupsWidth);
    g.height = static_cast<int>(h->cupsHeight);
    g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
      EXPECT_EQ(cupsRasterReadPixels(r, g.pixels.data() + static_cast<std::size_t>(y) * g.width,
                                     h->cupsBytesPerLine),
                h->cupsBytesPerLine);
    cups_page_header2_t next;
    EXPECT_FALSE(cupsRasterReadHeader2(r, &next)) << "one page only";
  }
  if (r) cupsRasterClose(r);
  if (fd >= 0) ::close(fd);
  return g;
}

// The symbol on every paper, in a PDF page as poppler renders it and in PWG
// raster pages, at the resolutions printers have: zbar reads it, and its
// bars stand between the label column and the quiet zone before the
// payment terms.
TEST_F(Pages, TheSymbolStartsAtTheLabelColumnOnEveryPaper) {
  const auto s = settings(0, 0, true);
  kirjuri::FormPages pages(font, s);
  const std::vector<std::string> digits{"479440520200360820000000000000000868516259619897000000"};
  for (const kirjuri::FormType& type : kirjuri::form_types()) {
    const Form f = form("868516259619897", "5", "10", type.number);
    const double height = kirjuri::lay_out_page(f.facts, f.bytes, s).height;
    const std::string pdf = file("form.pdf", pages.pdf(f.facts, f.bytes));
    for (const int dpi : {300, 600}) {
      SCOPED_TRACE("form type " + std::to_string(type.number) + ", " + std::to_string(dpi) + " dpi");
      const Grey rendered = render_pdf_page(pdf, 1, dpi);
      expect_symbol_in_band(rendered, dpi / 72.0, height, 0, 0, kSymbolPoints);
      write_pgm((dir() / "pdf.pgm").string(), rendered);
      EXPECT_EQ(barcodes_in((dir() / "pdf.pgm").string()), digits);

      cups_page_header2_t h;
      const Grey raster = read_raster(file("form.pwg", pages.pwg_raster(f.facts, f.bytes, dpi, dpi)), &h);
      expect_symbol_in_band(raster, dpi / 72.0, height, 0, 0, kSymbolPoints);
      write_pgm((dir() / "raster.pgm").string(), raster);
      EXPECT_EQ(barcodes_in((dir() / "raster.pgm").string()), digits);
    }
  }
}

// The PWG raster page: its header as libcups reads it, the ink where the
// cells are, and the barcode decoding with whole-dot modules.
TEST_F(Pages, PwgRasterAtThePrintersResolution) {
  const Form f = form("868516259619897", "30", "40", 1);
  const double dx_mm = 2, dy_mm = -1;
  const auto s = settings(dx_mm, dy_mm, true);
  kirjuri::FormPages pages(font, s);
  const std::string path = file("form.pwg", pages.pwg_raster(f.facts, f.bytes, 300, 300));
  cups_page_header2_t h;
  const Grey g = read_raster(path, &h);
  EXPECT_EQ(h.HWResolution[0], 300u);
  EXPECT_EQ(h.HWResolution[1], 300u);
  EXPECT_EQ(h.PageSize[0], 595u);
  EXPECT_EQ(h.PageSize[1], 864u);
  EXPECT_EQ(h.cupsWidth, 2480u);
  EXPECT_EQ(h.cupsHeight, 3600u);
  EXPECT_EQ(h.cupsBitsPerPixel, 8u);
  EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_SW);

  const double px = 300 / 72.0, dx = dx_mm * kPointsPerMm, dy = dy_mm * kPointsPerMm;
  expect_ink_only_in_cells(g, px, f, dx, dy, kirjuri::lay_out_page(f.facts, f.bytes, s));
  // The reference's ink starts in its cell: line 30, column 41.
  const InkBox text = ink_box(g, 0, 0, g.width - 1, static_cast<int>((864 - 78) * px));
  // The digits' tops, 0.6 em above the baseline, which is 9 pt below the cell's top.
  EXPECT_NEAR(text.y0 / px, 29 * 12 + dy + 9 - 7.2, 1.0);
  EXPECT_GE(text.x0 / px, 40 * 7.2 + dx);
  EXPECT_LE(text.x0 / px, 40 * 7.2 + dx + 1.5);
  expect_symbol_in_band(g, px, 864, dx, dy, kSymbolPoints);
  write_pgm((dir() / "form.pgm").string(), g);
  EXPECT_EQ(barcodes_in((dir() / "form.pgm").string()),
            std::vector<std::string>{"479440520200360820000000000000000868516259619897000000"});
}

}  // namespace
