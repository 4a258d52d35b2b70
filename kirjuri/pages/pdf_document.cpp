#include "kirjuri/pages/pdf_document.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "kit/model/cp437.h"
#include "kirjuri/pages/page_font.h"

namespace kirjuri {
namespace {

constexpr std::size_t kFanOut = 32;
// The objects every document has, in the first section.
constexpr int kCatalog = 1, kFont = 2, kDescriptor = 3, kFontFile = 4, kToUnicode = 5, kResources = 6;
constexpr int kFirstPageObject = 7;

std::string deflated(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 6) != Z_OK)
    throw std::bad_alloc();
  out.resize(size);
  return out;
}

// A length in points as PDF writes it: three decimals, no trailing zeros.
void number(std::string& out, double v) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%.3f", v);
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  if (n == 2 && buf[0] == '-' && buf[1] == '0') {
    buf[0] = '0';
    n = 1;
  }
  out.append(buf, static_cast<std::size_t>(n));
  out.push_back(' ');
}

std::string stream_object(const std::string& dictionary_entries, std::string_view data) {
  const std::string packed = deflated(data);
  std::string s = "<< " + dictionary_entries + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                  " >>\nstream\n";
  s += packed;
  s += "\nendstream";
  return s;
}

std::string ref(int object) { return std::to_string(object) + " 0 R"; }

// The objects of one section and where each begins, then its
// cross-reference section and trailer.
class Section {
 public:
  Section(std::string& out, std::size_t base) : out_(out), base_(base) {}
  void object(int number, std::string_view body) {
    offsets_.emplace_back(number, base_ + out_.size());
    out_ += std::to_string(number) + " 0 obj\n";
    out_ += body;
    out_ += "\nendobj\n";
  }
  // Returns where the cross-reference section begins.
  std::size_t finish(int size, std::size_t previous, bool first) {
    std::sort(offsets_.begin(), offsets_.end());
    const std::size_t xref = base_ + out_.size();
    out_ += "xref\n";
    if (first) offsets_.insert(offsets_.begin(), {0, 0});
    for (std::size_t i = 0; i < offsets_.size();) {
      std::size_t j = i + 1;
      while (j < offsets_.size() && offsets_[j].first == offsets_[j - 1].first + 1) ++j;
      out_ += std::to_string(offsets_[i].first) + " " + std::to_string(j - i) + "\n";
      for (std::size_t k = i; k < j; ++k) {
        char entry[24];
        if (offsets_[k].first == 0)
          std::snprintf(entry, sizeof entry, "%010d %05d f\r\n", 0, 65535);
        else
          std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", offsets_[k].second, 0);
        out_ += entry;
      }
      i = j;
    }
    out_ += "trailer\n<< /Size " + std::to_string(size) + " /Root " + ref(kCatalog);
    if (!first) out_ += " /Prev " + std::to_string(previous);
    out_ += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return xref;
  }

 private:
  std::string& out_;
  std::size_t base_;
  std::vector<std::pair<int, std::size_t>> offsets_;
};

std::string font_objects_to_unicode() {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  for (int first = 32; first < 256; first += 100) {
    const int last = std::min(first + 99, 255);
    cmap += std::to_string(last - first + 1) + " beginbfchar\n";
    for (int b = first; b <= last; ++b) {
      char line[32];
      std::snprintf(line, sizeof line, "<%02X> <%04X>\n", b, static_cast<unsigned>(kit::glyph(static_cast<unsigned char>(b))));
      cmap += line;
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

}  // namespace

PdfDocument::PdfDocument(std::shared_ptr<const PageFont> font) : font_(std::move(font)) {}

std::string pdf_page_contents(const PageFont& font, const PageLayout& page) {
  std::string s;
  const double baseline = kCellAboveBaseline * kFontSize / 1000;
  auto text = [&](double x, double top, std::string_view bytes) {
    s += "BT /F1 12 Tf 1 0 0 1 ";
    number(s, x);
    number(s, page.height - top - baseline);
    s += "Tm <";
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
      s.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
      s.push_back(kHex[static_cast<unsigned char>(c) & 15]);
    }
    s += "> Tj ET\n";
  };
  for (const TextRun& run : page.runs) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= run.bytes.size(); ++i) {
      const bool overhangs = i < run.bytes.size() && font.glyph(static_cast<unsigned char>(run.bytes[i])).overhangs;
      if (i < run.bytes.size() && !overhangs) continue;
      if (i > begin) text(run.x + begin * kCellWidth, run.top, std::string_view(run.bytes).substr(begin, i - begin));
      if (overhangs) {
        const double x = run.x + i * kCellWidth;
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
    const double module = code.width / code.modules;
    s += "0 g\n";
    for (const Bar& bar : code.bars) {
      number(s, code.x + bar.start * module);
      number(s, page.height - code.top - code.height);
      number(s, bar.width * module);
      number(s, code.height);
      s += "re\n";
    }
    s += "f\n";
  }
  return s;
}

std::string PdfDocument::page_contents(const PageLayout& page) const { return pdf_page_contents(*font_, page); }

std::string PdfDocument::add_page(const PageLayout& page) {
  std::string out;
  const bool first = pages_ == 0;
  Section section(out, length_);
  if (first) {
    out += "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
    next_object_ = kFirstPageObject;
    const PageFont& font = *font_;
    std::string widths, names;
    for (int b = 32; b < 256; ++b) {
      widths += "600 ";
      names += "/" + font.glyph(static_cast<unsigned char>(b)).name + (b % 8 == 7 ? "\n" : " ");
    }
    section.object(kFont, "<< /Type /Font /Subtype /Type1 /BaseFont /" + font.name() +
                              " /FirstChar 32 /LastChar 255 /Widths [" + widths + "]\n/Encoding << /Type /Encoding "
                              "/Differences [32\n" + names + "] >>\n/FontDescriptor " + ref(kDescriptor) +
                              " /ToUnicode " + ref(kToUnicode) + " >>");
    const auto& b = font.bbox();
    section.object(kDescriptor, "<< /Type /FontDescriptor /FontName /" + font.name() + " /Flags 33 /FontBBox [" +
                                    std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) +
                                    " " + std::to_string(b[3]) +
                                    "] /ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 563 /StemV 80 "
                                    "/FontFile3 " + ref(kFontFile) + " >>");
    section.object(kFontFile, stream_object("/Subtype /OpenType", font.file()));
    section.object(kToUnicode, stream_object("", font_objects_to_unicode()));
    section.object(kResources, "<< /Font << /F1 " + ref(kFont) + " >> /ProcSet [/PDF /Text] >>");
  }
  const int page_object = next_object_++;
  const int contents_object = next_object_++;

  // The page joins the leaf at the right edge; a full node gets a new
  // sibling, and a full top a new top above it.
  const int old_top = right_.empty() ? 0 : right_.back().object;
  std::vector<Node> retired;
  int kid = page_object;
  for (std::size_t level = 0;; ++level) {
    if (level == right_.size()) {
      right_.push_back({next_object_++, 0, {kid}, 0});
      break;
    }
    if (right_[level].kids.size() < kFanOut) {
      right_[level].kids.push_back(kid);
      break;
    }
    if (level + 1 == right_.size()) {
      right_.push_back({next_object_++, 0, {right_[level].object}, right_[level].count});
      right_[level].parent = right_.back().object;
      retired.push_back(right_[level]);  // it has a parent now
    }
    right_[level] = {next_object_++, 0, {kid}, 0};
    kid = right_[level].object;
  }
  for (std::size_t level = 0; level < right_.size(); ++level) {
    ++right_[level].count;
    right_[level].parent = level + 1 < right_.size() ? right_[level + 1].object : 0;
  }
  ++pages_;

  auto node_body = [](const Node& n) {
    std::string s = "<< /Type /Pages /Kids [";
    for (std::size_t i = 0; i < n.kids.size(); ++i) s += (i ? " " : "") + ref(n.kids[i]);
    s += "] /Count " + std::to_string(n.count);
    if (n.parent) s += " /Parent " + ref(n.parent);
    return s + " >>";
  };
  std::string media = "[0 0 ";
  number(media, page.width);
  number(media, page.height);
  media.back() = ']';
  section.object(page_object, "<< /Type /Page /Parent " + ref(right_[0].object) + " /MediaBox " + media +
                                  " /Resources " + ref(kResources) + " /Contents " + ref(contents_object) + " >>");
  section.object(contents_object, stream_object("", page_contents(page)));
  for (const Node& n : retired) section.object(n.object, node_body(n));
  for (const Node& n : right_) section.object(n.object, node_body(n));
  if (first || right_.back().object != old_top)
    section.object(kCatalog, "<< /Type /Catalog /Pages " + ref(right_.back().object) + " >>");
  last_xref_ = section.finish(next_object_, last_xref_, first);
  length_ += out.size();
  return out;
}

}  // namespace kirjuri
