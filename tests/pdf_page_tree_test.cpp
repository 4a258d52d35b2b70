// The page tree of the PDF writer, read back by its own rules: after every
// page the newest trailer's chain of cross-reference sections finds every
// object at its offset, and the tree from the catalog holds the pages in
// the order they came, every node with at most 32 children, its count and
// its children's parent right; the first section carries the document's
// own objects; a copy goes on exactly like the original.
#include "kirjuri/pages/pdf_page_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using kirjuri::PdfPageTree;

const std::string kHeader = "%PDF-1.6\n";
const std::vector<PdfPageTree::Object> kOwn = {{2, "(font)"}, {3, "(resources)"}};

// A document read back: the newest offset of every object, and the bodies.
struct ReadBack {
  std::map<int, std::size_t> offsets;
  int size = 0;
  std::string faults;

  std::string body(const std::string& bytes, int object) const {
    const auto at = offsets.find(object);
    if (at == offsets.end()) return "";
    const std::size_t begin = bytes.find(" 0 obj\n", at->second) + 7;
    return bytes.substr(begin, bytes.find("\nendobj\n", begin) - begin);
  }
};

long number_after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size()));
}

ReadBack read_back(const std::string& bytes) {
  ReadBack r;
  const std::size_t start = bytes.rfind("startxref\n");
  long xref = std::stol(bytes.substr(start + 10));
  bool newest = true;
  while (xref >= 0) {
    if (bytes.compare(static_cast<std::size_t>(xref), 5, "xref\n") != 0) {
      r.faults += "no xref at " + std::to_string(xref) + "; ";
      break;
    }
    std::size_t at = static_cast<std::size_t>(xref) + 5;
    while (bytes.compare(at, 7, "trailer") != 0) {
      const std::size_t line_end = bytes.find('\n', at);
      const int first = std::stoi(bytes.substr(at));
      const int count = std::stoi(bytes.substr(bytes.find(' ', at) + 1));
      at = line_end + 1;
      for (int i = 0; i < count; ++i, at += 20) {
        const std::string entry = bytes.substr(at, 20);
        if (entry.size() != 20 || entry.substr(18) != "\r\n") r.faults += "entry not 20 bytes; ";
        if (entry[17] == 'n') r.offsets.emplace(first + i, std::stoul(entry.substr(0, 10)));
      }
    }
    const std::string trailer = bytes.substr(at, bytes.find(">>", at) - at);
    if (newest) r.size = static_cast<int>(number_after(trailer, "/Size "));
    if (number_after(trailer, "/Root ") != 1) r.faults += "root not 1; ";
    newest = false;
    xref = number_after(trailer, "/Prev ");
  }
  for (const auto& [object, offset] : r.offsets)
    if (bytes.compare(offset, std::to_string(object).size() + 7, std::to_string(object) + " 0 obj\n") != 0)
      r.faults += "object " + std::to_string(object) + " not at its offset; ";
  return r;
}

std::vector<int> refs_in(const std::string& text) {
  std::vector<int> refs;
  static const std::regex ref(R"((\d+) 0 R)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator(); ++it)
    refs.push_back(std::stoi((*it)[1]));
  return refs;
}

// The contents of the pages below `node` in their order; every fault of
// the tree into `faults`.
void walk(const std::string& bytes, const ReadBack& r, int node, int parent, std::vector<std::string>& pages,
          std::string& faults) {
  const std::string body = r.body(bytes, node);
  if (parent && number_after(body, "/Parent ") != parent)
    faults += "object " + std::to_string(node) + " has the wrong parent; ";
  if (body.find("/Type /Page ") != std::string::npos) {
    pages.push_back(r.body(bytes, static_cast<int>(number_after(body, "/Contents "))));
    if (body.find("/MediaBox [0 0 10 10]") == std::string::npos) faults += "page entries lost; ";
    return;
  }
  const std::string kids = body.substr(body.find("/Kids ["), body.find(']') - body.find("/Kids ["));
  const std::vector<int> children = refs_in(kids);
  if (children.empty() || children.size() > 32) faults += "a node of " + std::to_string(children.size()) + "; ";
  const std::size_t before = pages.size();
  for (int kid : children) walk(bytes, r, kid, node, pages, faults);
  if (number_after(body, "/Count ") != static_cast<long>(pages.size() - before))
    faults += "object " + std::to_string(node) + " counts wrong; ";
}

std::string add(PdfPageTree& tree, long n) {
  return tree.add_page(kHeader, kOwn, "/MediaBox [0 0 10 10]", "(page " + std::to_string(n) + ")");
}

TEST(PdfPageTree, CompleteAfterEveryPageInTheirOrder) {
  PdfPageTree tree(3);
  std::string bytes;
  // Where the tree grows: a full leaf, a second level, a full second level
  // and a third.
  for (long n = 1; n <= 1057; ++n) {
    bytes += add(tree, n);
    ASSERT_EQ(tree.length(), bytes.size());
    ASSERT_EQ(tree.pages(), n);
    if (n > 40 && n != 1024 && n != 1025 && n != 1057) continue;
    SCOPED_TRACE("after page " + std::to_string(n));
    const ReadBack r = read_back(bytes);
    EXPECT_EQ(r.faults, "");
    EXPECT_EQ(r.size, r.offsets.rbegin()->first + 1);
    EXPECT_EQ(r.body(bytes, 2), "(font)");
    EXPECT_EQ(r.body(bytes, 3), "(resources)");
    const std::string catalog = r.body(bytes, 1);
    ASSERT_EQ(catalog.rfind("<< /Type /Catalog /Pages ", 0), 0u) << catalog;
    std::vector<std::string> pages;
    std::string faults;
    walk(bytes, r, static_cast<int>(number_after(catalog, "/Pages ")), 0, pages, faults);
    EXPECT_EQ(faults, "");
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) ASSERT_EQ(pages[i], "(page " + std::to_string(i + 1) + ")");
  }
  // The header and the document's own objects only once, at the start.
  EXPECT_EQ(bytes.rfind(kHeader), 0u);
  EXPECT_EQ(bytes.find("(font)"), bytes.rfind("(font)"));
}

TEST(PdfPageTree, ACopyGoesOnLikeTheOriginal) {
  PdfPageTree tree(3);
  for (long n = 1; n <= 40; ++n) add(tree, n);
  PdfPageTree copy = tree;
  const std::string from_copy = add(copy, 41);
  EXPECT_EQ(tree.pages(), 40);  // the copy took the page, the original did not
  EXPECT_EQ(add(tree, 41), from_copy);
  EXPECT_EQ(tree.length(), copy.length());
}

}  // namespace
