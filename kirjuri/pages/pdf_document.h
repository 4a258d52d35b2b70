// A PDF document of form pages, written so that it is complete after every
// page: the first page comes with the header, the embedded font and the
// document's objects; every later page is an incremental update (its page,
// its contents, the changed nodes of a page tree of at most 32 children a
// node, the catalog, a cross-reference section and the trailer), so adding
// a page costs the same at the 10000th page as at the second.
//
// Only the structure of the tree's right edge is kept, so a document is
// cheap to copy: a writer that may fail adds the page to a copy and keeps it
// once the bytes are written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kirjuri/pages/page.h"

namespace kirjuri {

class PageFont;

class PdfDocument {
 public:
  explicit PdfDocument(std::shared_ptr<const PageFont> font);

  // The bytes that add `page`: appended to the bytes of every earlier call,
  // they make a complete PDF of all the pages so far.
  std::string add_page(const PageLayout& page);

  // How many pages, and how many bytes all calls have made so far.
  long pages() const { return pages_; }
  std::size_t length() const { return length_; }

 private:
  struct Node {
    int object = 0;
    int parent = 0;
    std::vector<int> kids;
    long count = 0;
  };
  std::string page_contents(const PageLayout& page) const;

  std::shared_ptr<const PageFont> font_;
  int next_object_ = 1;
  long pages_ = 0;
  std::size_t length_ = 0;
  std::size_t last_xref_ = 0;
  std::vector<Node> right_;  // the rightmost node of each level, leaves first
};

// The content stream of a page: the text runs in the font F1 and the bars.
// Each glyph whose ink overhangs its cell is drawn clipped to the cell.
std::string pdf_page_contents(const PageFont& font, const PageLayout& page);

}  // namespace kirjuri
