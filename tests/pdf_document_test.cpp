// The PDF document of many pages: after every page the bytes so far are a
// complete PDF that needs no repairing (qpdf --check), the pages in the
// order they came, across the page tree's nodes filling and a new top; and
// a page added late costs no more than one added early.
#include "kirjuri/pages/pdf_document.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kirjuri/pages/page_font.h"
#include "support/page_readback.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

class PdfDocumentTest : public TempDirTest {
 protected:
  std::shared_ptr<const kirjuri::PageFont> font = kirjuri::PageFont::load();

  // A four-inch page that shows its number at line 1, column 1.
  kirjuri::PageLayout numbered(long n) {
    kirjuri::PageLayout page;
    page.height = 288;
    page.runs.push_back({0, 0, std::to_string(n)});
    return page;
  }
};

TEST_F(PdfDocumentTest, CompleteAfterEveryPageInTheirOrder) {
  kirjuri::PdfDocument document(font);
  // Where the tree of 32 a node grows: a full leaf, a second level, a full
  // second level and a third.
  const std::set<long> looked_at = {1, 2, 32, 33, 34, 1024, 1025, 1057};
  std::string bytes;
  const std::string path = (dir() / "pages.pdf").string();
  for (long n = 1; n <= 1057; ++n) {
    bytes += document.add_page(numbered(n));
    EXPECT_EQ(document.length(), bytes.size());
    if (!looked_at.count(n)) continue;
    put(path, bytes);
    EXPECT_EQ(pdf_page_count(path), n);
    EXPECT_EQ(pdf_faults(path), "") << "after page " << n;
  }
  const auto pages = pdf_words(path);
  ASSERT_EQ(pages.size(), 1057u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    ASSERT_EQ(pages[i].words.size(), 1u) << "page " << i + 1;
    EXPECT_EQ(pages[i].words[0].text, std::to_string(i + 1));
  }
}

TEST_F(PdfDocumentTest, LatePageCostsNoMoreThanAnEarlyOne) {
  kirjuri::PdfDocument document(font);
  std::size_t early = 0, late = 0;
  for (long n = 1; n <= 5000; ++n) {
    const std::size_t size = document.add_page(numbered(1)).size();
    if (n == 40) early = size;
    if (n == 5000) late = size;
  }
  // Only the tree's right edge is written again: one node more per level.
  EXPECT_LE(late, early + 3 * 400);
}

}  // namespace
