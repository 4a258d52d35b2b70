// A PDF document of form pages, complete after every page: the drawing of
// each page (its text in the embedded font, the bars of its barcode) over
// the page tree of kirjuri/pages/pdf_page_tree.h, which numbers, places and
// links the objects. The first page comes with the embedded font and the
// document's resources.
//
// A document is cheap to copy: a writer that may fail adds the page to a
// copy and keeps it once the bytes are written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kirjuri/pages/page.h"
#include "kirjuri/pages/pdf_page_tree.h"

namespace kirjuri {

class PageFont;

class PdfDocument {
 public:
  explicit PdfDocument(std::shared_ptr<const PageFont> font);

  // The bytes that add `page`: appended to the bytes of every earlier call,
  // they make a complete PDF of all the pages so far.
  std::string add_page(const PageLayout& page);

  // How many pages, and how many bytes all calls have made so far.
  long pages() const { return tree_.pages(); }
  std::size_t length() const { return tree_.length(); }

 private:
  std::shared_ptr<const PageFont> font_;
  PdfPageTree tree_;
};

// The content stream of a page: the text runs in the font F1 and the bars.
// Each glyph whose ink overhangs its cell is drawn clipped to the cell.
std::string pdf_page_contents(const PageFont& font, const PageLayout& page);

}  // namespace kirjuri
