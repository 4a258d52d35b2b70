/*
 * Turns page layouts into the bytes of a growing PDF. PdfDocument::add_page draws a layout with
 * pdf_page_contents, compresses the drawing and hands it to the page tree, which numbers the
 * objects and returns the bytes to append. The first call also hands over the font's objects,
 * which own_objects takes from a one-font cache guarded by a mutex. The tree counts the bytes it
 * has returned, so the results have to be written in call order and without gaps.
 */
#include "kirjuri/pages/pdf_document.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "kit/model/cp437.h"
#include "kirjuri/pages/page_font.h"
#include "kirjuri/pages/pdf_number.h"

namespace kirjuri {
namespace {

// The document's own objects, in the first section (1 is the catalog).
constexpr int kFont = 2, kDescriptor = 3, kFontFile = 4, kToUnicode = 5, kResources = 6;

std::string deflated(std::string_view data) {
  // compressBound gives the worst case, so the buffer cannot be too small; compress2 then sets
  // size to the bytes really used, and the string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 6) != Z_OK)
    throw std::bad_alloc();
  out.resize(size);
  return out;
}

// A length in points as PDF writes it: three decimals, no trailing zeros.
void number(std::string& out, double v) { append_pdf_number(out, v); }

constexpr char kHex[] = "0123456789ABCDEF";
// Highest digit first; bits above the asked digits are dropped, so 0x41 in 2 digits is 41 and in 4
// digits 0041.
void hex(std::string& out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(value >> (4 * i)) & 15]);
}

std::string stream_object(const std::string& dictionary_entries, std::string_view data) {
  const std::string packed = deflated(data);
  // Length counts the compressed bytes alone, without the line break before endstream, so it can
  // only be written after packing.
  std::string s = "<< " + dictionary_entries + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                  " >>\nstream\n";
  s += packed;
  s += "\nendstream";
  return s;
}

std::string ref(int object) { return std::to_string(object) + " 0 R"; }

std::string font_objects_to_unicode() {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  // A bfchar block may hold at most 100 entries, so the 224 codes go out as 32 to 131, 132 to 231
  // and 232 to 255, with counts 100, 100 and 24.
  for (int first = 32; first < 256; first += 100) {
    const int last = std::min(first + 99, 255);
    cmap += std::to_string(last - first + 1) + " beginbfchar\n";
    for (int b = first; b <= last; ++b) {
      cmap += '<';
      hex(cmap, static_cast<unsigned>(b), 2);
      cmap += "> <";
      hex(cmap, static_cast<unsigned>(kit::glyph(static_cast<unsigned char>(b))), 4);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

}  // namespace

// Reserving up to kResources leaves 2 to 6 to the font's objects; the first page becomes object 7.
PdfDocument::PdfDocument(std::shared_ptr<const PageFont> font) : font_(std::move(font)), tree_(kResources) {}

std::string pdf_page_contents(const PageFont& font, const PageLayout& page) {
  std::string s;
  // The cell's part above the baseline is in thousandths of the font size. Layouts measure down
  // from the page's top and PDF up from its bottom, hence the subtractions from page.height below.
  const double baseline = kCellAboveBaseline * kFontSize / 1000;
  auto text = [&](double x, double top, std::string_view bytes) {
    s += "BT /F1 12 Tf 1 0 0 1 ";
    number(s, x);
    number(s, page.height - top - baseline);
    s += "Tm <";
    // Written as hex, parentheses and backslashes in the text need no escaping.
    for (char c : bytes) hex(s, static_cast<unsigned char>(c), 2);
    s += "> Tj ET\n";
  };
  for (const TextRun& run : page.runs) {
    std::size_t begin = 0;
    // The index goes one past the end so that the last stretch is flushed too. With four bytes of
    // which the third overhangs, i = 2 writes bytes 0 and 1, then byte 2 clipped, and i = 4 writes
    // byte 3.
    for (std::size_t i = 0; i <= run.bytes.size(); ++i) {
      const bool overhangs = i < run.bytes.size() && font.glyph(static_cast<unsigned char>(run.bytes[i])).overhangs;
      if (i < run.bytes.size() && !overhangs) continue;
      if (i > begin) text(run.x + begin * kCellWidth, run.top, std::string_view(run.bytes).substr(begin, i - begin));
      if (overhangs) {
        const double x = run.x + i * kCellWidth;
        // q and Q bracket the clip: without them it would stay in force and cut off everything
        // drawn later on the page.
        s += "q ";
        number(s, x);
        number(s, page.height - run.top - kCellHeight);
        number(s, kCellWidth);
        number(s, kCellHeight);
        s += "re W n ";
        text(x, run.top, std::string_view(run.bytes).substr(i, 1));
        s += "Q\n";
      }
      begin = i + 1;
    }
  }
  if (page.barcode) {
    const Barcode& code = *page.barcode;
    // Bars are placed in modules: a code 200 points wide with 100 modules has modules of 2 points,
    // so a bar at 10 of width 2 begins 20 points in and is 4 wide.
    const double module = code.width / code.modules;
    s += "0 g\n";
    for (const Bar& bar : code.bars) {
      number(s, code.x + bar.start * module);
      number(s, page.height - code.top - code.height);
      number(s, bar.width * module);
      number(s, code.height);
      // The rectangles only gather in one path here; the single f after the loop fills them all.
      s += "re\n";
    }
    s += "f\n";
  }
  return s;
}

// The document's own objects (2 to 6) of a font: the font, its
// descriptor, the font program compressed, the map to Unicode and the
// resources. They are the same in every document of the font, and
// compressing the font program is most of a one-page document's cost, so
// they are made once and kept while the font lives: every print server job
// and every PDF file of the run shares them.
namespace {

// Only the latest font's objects are kept. Another font replaces them, while callers still holding
// the old vector keep it alive through their own pointer.
std::shared_ptr<const std::vector<std::string>> own_objects(const std::shared_ptr<const PageFont>& font_ptr) {
  static std::mutex lock;
  static std::weak_ptr<const PageFont> made_for;
  static std::shared_ptr<const std::vector<std::string>> made;
  // Held while the objects are built too, so threads that ask at the same time wait for one build
  // instead of repeating it.
  const std::lock_guard<std::mutex> hold(lock);
  // Neither ordered before the other means the same control block, that is the same font object.
  // An address alone could be reused by a later font once the first is gone.
  const bool same = !made_for.expired() && !made_for.owner_before(font_ptr) && !font_ptr.owner_before(made_for);
  if (same) return made;
  const PageFont& font = *font_ptr;
  std::string widths, names;
  for (int b = 32; b < 256; ++b) {
    widths += "600 ";
    names += "/" + font.glyph(static_cast<unsigned char>(b)).name + (b % 8 == 7 ? "\n" : " ");
  }
  std::vector<std::string> objects(5);
  // Each object sits at its number minus kFont; add_page numbers them from their positions, so the
  // two must stay in step.
  objects[kFont - kFont] = "<< /Type /Font /Subtype /Type1 /BaseFont /" + font.name() +
                           " /FirstChar 32 /LastChar 255 /Widths [" + widths +
                           "]\n/Encoding << /Type /Encoding /Differences [32\n" + names + "] >>\n/FontDescriptor " +
                           ref(kDescriptor) + " /ToUnicode " + ref(kToUnicode) + " >>";
  const auto& b = font.bbox();
  objects[kDescriptor - kFont] =
      "<< /Type /FontDescriptor /FontName /" + font.name() + " /Flags 33 /FontBBox [" + std::to_string(b[0]) + " " +
      std::to_string(b[1]) + " " + std::to_string(b[2]) + " " + std::to_string(b[3]) +
      "] /ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 563 /StemV 80 /FontFile3 " + ref(kFontFile) + " >>";
  objects[kFontFile - kFont] = stream_object("/Subtype /OpenType", font.file());
  objects[kToUnicode - kFont] = stream_object("", font_objects_to_unicode());
  objects[kResources - kFont] = "<< /Font << /F1 " + ref(kFont) + " >> /ProcSet [/PDF /Text] >>";
  made_for = font_ptr;
  made = std::make_shared<const std::vector<std::string>>(std::move(objects));
  return made;
}

}  // namespace

std::string PdfDocument::add_page(const PageLayout& page) {
  // Declared outside the branch because own holds only views into these strings: they must live
  // until the tree has written them, even if another thread replaces the cache meanwhile.
  std::shared_ptr<const std::vector<std::string>> objects;
  std::vector<PdfPageTree::Object> own;
  if (tree_.pages() == 0) {
    objects = own_objects(font_);
    for (std::size_t i = 0; i < objects->size(); ++i) own.emplace_back(kFont + static_cast<int>(i), (*objects)[i]);
  }
  std::string entries = "/MediaBox [0 0 ";
  number(entries, page.width);
  number(entries, page.height);
  // Each number ends with a blank, so the last one is overwritten by the bracket: "595 842 "
  // becomes "595 842]".
  entries.back() = ']';
  entries += " /Resources " + ref(kResources);
  return tree_.add_page("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n", own, entries,
                        stream_object("", pdf_page_contents(*font_, page)));
}

}  // namespace kirjuri
