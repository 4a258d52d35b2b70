// Pages read back the way a reader of them sees them, with poppler and zbar:
// the words and their boxes (pdftotext -bbox), the pages and their sizes
// (pdfinfo), the ink (pdftoppm, grey) and the barcodes in an image
// (zbarimg). Each runs the tool on a file and parses what it prints.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A command's standard output; its exit status in *status.
std::string command_output(const std::string& command, int* status = nullptr);

struct PdfWord {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // points from the page's top-left
  std::string text;                       // UTF-8
};
struct PdfPage {
  double width = 0, height = 0;
  std::vector<PdfWord> words;
};
// Every page of the file with its words.
std::vector<PdfPage> pdf_words(const std::string& pdf);

// pdfinfo's page count.
int pdf_page_count(const std::string& pdf);
// What qpdf --check says of a file that it would have to repair (poppler
// repairs a broken cross-reference table without a word); empty when the
// file is sound.
std::string pdf_faults(const std::string& pdf);

struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // 0 black, 255 white
  unsigned char at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// One page rendered in grey at `dpi`; from `from_y` points down only, when
// given.
Grey render_pdf_page(const std::string& pdf, int page, int dpi, double from_y = 0);
// A grey image as a PGM file.
void write_pgm(const std::string& path, const Grey& image);
// What zbarimg decodes in an image file: "CODE-128:digits" lines.
std::vector<std::string> barcodes_in(const std::string& image);

// The box of the dark pixels (below 128) of an image region, in pixels;
// empty when there are none.
struct InkBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
  bool empty() const { return x1 < x0; }
};
InkBox ink_box(const Grey& image, int x0, int y0, int x1, int y1);

}  // namespace testing_support
