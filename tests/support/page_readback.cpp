/*
 * Runs the PDF and barcode tools of the command line and turns what they print into words, page
 * counts, grey images and barcode texts for tests to compare. The readers go through
 * command_output(), with the file's path quoted for the shell. A Grey from render_pdf_page() can
 * be saved with write_pgm() and measured with ink_box().
 */
#include "support/page_readback.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>


namespace testing_support {
namespace {

std::string quoted(const std::string& s) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string unescaped(std::string s) {
  // The ampersand comes last: &amp;lt; must become &lt; and not go on to a bare less-than sign.
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::string(from).size(), to);
  return s;
}

}  // namespace

std::string command_output(const std::string& command, int* status) {
  // The command's standard input is empty, its standard error the test's.
  std::string out;
  // The redirection is made in the shell itself, so it holds for the whole of `command`; the e in
  // the mode closes the pipe in other programs started meanwhile.
  FILE* const pipe = ::popen(("exec </dev/null; " + command).c_str(), "re");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    if (status) *status = 128;
    return out;
  }
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int s = ::pclose(pipe);
  if (s < 0) ADD_FAILURE() << "cannot run " << command;
  // 128 stands for no exit status: the shell was ended by a signal or pclose failed.
  if (status) *status = s >= 0 && WIFEXITED(s) ? WEXITSTATUS(s) : 128;
  return out;
}

std::vector<PdfPage> pdf_words(const std::string& pdf) {
  int status = 0;
  const std::string html = command_output("pdftotext -bbox " + quoted(pdf) + " - 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << "pdftotext " << pdf;
  std::vector<PdfPage> pages;
  static const std::regex tag(
      R"re(<page width="([0-9.]+)" height="([0-9.]+)">|<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator i(html.begin(), html.end(), tag), end; i != end; ++i) {
    const std::smatch& m = *i;
    // Only a page tag fills group 1; a word goes to the latest page before it.
    if (m[1].matched) {
      pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
    } else if (!pages.empty()) {
      pages.back().words.push_back({std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), unescaped(m[7])});
    }
  }
  return pages;
}

int pdf_page_count(const std::string& pdf) {
  const std::string info = command_output("pdfinfo " + quoted(pdf) + " 2>/dev/null");
  static const std::regex pages(R"(Pages:\s+([0-9]+))");
  std::smatch m;
  return std::regex_search(info, m, pages) ? std::stoi(m[1]) : -1;
}

std::string pdf_faults(const std::string& pdf) {
  int status = 0;
  const std::string out = command_output("qpdf --check " + quoted(pdf) + " 2>&1", &status);
  // A warning counts as a fault too, and the tool's whole output is returned then.
  return status == 0 && out.find("WARNING") == std::string::npos ? "" : out;
}

Grey render_pdf_page(const std::string& pdf, int page, int dpi, double from_y) {
  const std::string p = std::to_string(page);
  // from_y is in points, 72 to the inch: 360 at 200 dpi skips 1000 rows. The huge width and height
  // leave the rest of the page uncut.
  const std::string crop =
      from_y > 0 ? " -y " + std::to_string(static_cast<int>(from_y * dpi / 72)) + " -H 100000 -W 100000" : "";
  const std::string pgm = command_output("pdftoppm -gray -r " + std::to_string(dpi) + crop + " -f " + p + " -l " +
                                         p + " " + quoted(pdf) + " 2>/dev/null");
  Grey g;
  std::istringstream in(pgm);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  // Takes the one whitespace byte after 255; the pixels start right behind it.
  in.get();
  if (magic != "P5" || max != 255) {
    ADD_FAILURE() << "pdftoppm gave no grey image of page " << page << " of " << pdf;
    return {};
  }
  g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
  return g;
}

void write_pgm(const std::string& path, const Grey& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << image.width << " " << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
}

std::vector<std::string> barcodes_in(const std::string& image) {
  std::istringstream lines(command_output("zbarimg -q --raw -Sdisable -Scode128.enable " + quoted(image) +
                                          " 2>/dev/null"));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

InkBox ink_box(const Grey& image, int x0, int y0, int x1, int y1) {
  // Starts inside out: for 10 to 20, x0 is 21 and x1 is 9, so the first dark pixel sets both. With
  // none, x1 stays below x0 and a default box is returned.
  InkBox box{x1 + 1, y1 + 1, x0 - 1, y0 - 1};
  for (int y = std::max(y0, 0); y <= std::min(y1, image.height - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, image.width - 1); ++x)
      if (image.at(x, y) < 128) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  if (box.x1 < box.x0) return {};
  return box;
}

}  // namespace testing_support
