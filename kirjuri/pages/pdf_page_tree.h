// The structure of a PDF document that grows a page at a time and is
// complete after every page: the object numbers, the page tree, where each
// object begins, the cross-reference sections and the trailers. It knows
// nothing of what a page shows or which font it uses: it is given the bodies
// of the objects and writes them in their places.
//
// The first page comes with the header and the document's own objects; each
// later page is an incremental update: its page, its contents, the changed
// nodes of a page tree of at most 32 children a node, the catalog when the
// tree got a new top, a cross-reference section and the trailer. Only the
// tree's right edge is kept, so adding a page costs the same at the 10000th
// page as at the second, and a copy is cheap: a writer that may fail adds
// the page to a copy and keeps it once the bytes are written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kirjuri {

class PdfPageTree {
 public:
  // Object 1 is the catalog; 2 up to `reserved` are the document's own,
  // written with the first page; pages and tree nodes come after them.
  explicit PdfPageTree(int reserved);

  // An object of the document's own: its number and its body.
  using Object = std::pair<int, std::string_view>;

  // The bytes that add a page: appended to the bytes of every earlier call,
  // they make a complete PDF of all the pages so far. `header` and `own`
  // are written only with the first page, before it. The page's dictionary
  // gets `page_entries` (its media box, its resources) beside its type, its
  // parent and its contents; `contents` is the body of its contents object.
  std::string add_page(std::string_view header, const std::vector<Object>& own, std::string_view page_entries,
                       std::string_view contents);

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

  int first_page_object_;
  int next_object_;
  long pages_ = 0;
  std::size_t length_ = 0;
  std::size_t last_xref_ = 0;
  std::vector<Node> right_;  // the rightmost node of each level, leaves first
};

}  // namespace kirjuri
