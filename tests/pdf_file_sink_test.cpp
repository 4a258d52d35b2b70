// KIRJURI_PRINTER=NAME.pdf: the file is a complete PDF of every form so far
// after each one, an older file is replaced whole, a close and a reopen go
// on with the same document, a file changed meanwhile is made afresh, and a
// write that fails leaves the document of the forms before it.
#include "kirjuri/destinations/pdf_file_sink.h"

#include <gtest/gtest.h>

#include "kit/model/failure_causes.h"
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "kit/model/failure.h"
#include "kirjuri/form_page.h"
#include "kirjuri/pages/page_font.h"
#include "support/bounded_temp_dir.h"
#include "support/page_readback.h"

namespace {

using namespace testing_support;

class PdfFile : public BoundedTempDirTest {
 protected:
  kit::FailureCauses causes;
  std::shared_ptr<const kirjuri::PageFont> font = kirjuri::PageFont::load();
  std::string path() const { return (dir() / "forms.pdf").string(); }

  void print(kit::PrinterChannel& printer, const std::string& reference) {
    kirjuri::form_page(printer, reference, "3", "5", 24, "");
  }
  // The references on the file's pages, one a page; fails when the file
  // would need repairing.
  std::vector<std::string> pages() {
    EXPECT_EQ(pdf_faults(path()), "");
    const int count = pdf_page_count(path());
    std::vector<std::string> refs;
    for (const auto& p : pdf_words(path())) refs.push_back(p.words.empty() ? "" : p.words[0].text);
    EXPECT_EQ(static_cast<int>(refs.size()), count);
    return refs;
  }
};

TEST_F(PdfFile, CompleteAfterEveryFormAndGoesOnAfterAClose) {
  put(path(), "an older file, not a PDF");
  kirjuri::PdfFileSink sink(path(), font, {}, {nullptr, &causes});
  kit::PrinterChannel printer(sink);
  print(printer, "10003");
  EXPECT_EQ(pages(), (std::vector<std::string>{"10003"}));
  print(printer, "10016");
  EXPECT_EQ(pages(), (std::vector<std::string>{"10003", "10016"}));
  printer.close();
  print(printer, "10029");
  EXPECT_EQ(pages(), (std::vector<std::string>{"10003", "10016", "10029"}));
  printer.close();
  EXPECT_TRUE(causes.lines().empty());
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(PdfFile, FileReplacedBetweenFormsIsMadeAfresh) {
  kirjuri::PdfFileSink sink(path(), font, {}, {nullptr, &causes});
  kit::PrinterChannel printer(sink);
  print(printer, "10003");
  printer.close();
  std::filesystem::remove(path());
  put(path(), "someone else's");
  print(printer, "10016");
  EXPECT_EQ(pages(), (std::vector<std::string>{"10016"}));
}

TEST_F(PdfFile, FailedWriteLeavesTheFormsBeforeIt) {
  kirjuri::PdfFileSink sink(path(), font, {}, {nullptr, &causes});
  kit::PrinterChannel printer(sink);
  print(printer, "10003");
  // The file may grow by no more than a few bytes: the next form fails with
  // EFBIG (SIGXFSZ ignored, as kirjuri does).
  const auto size = std::filesystem::file_size(path());
  rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = size + 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int failure = 0;
  try {
    print(printer, "10016");
  } catch (const kit::Failure& f) {
    failure = f.number;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(failure, 0);
  EXPECT_EQ(std::filesystem::file_size(path()), size);
  EXPECT_EQ(pages(), (std::vector<std::string>{"10003"}));
  ASSERT_EQ(causes.lines().size(), 1u);
  EXPECT_EQ(causes.lines()[0], "printer " + path() + ": File too large");
  // The failure is told once: the close after it says nothing more.
  EXPECT_NO_THROW(printer.close());
  print(printer, "10016");
  EXPECT_EQ(pages(), (std::vector<std::string>{"10003", "10016"}));
}

TEST_F(PdfFile, DirectoryThatIsNotThereFailsWithItsCause) {
  const std::string missing = (dir() / "no" / "forms.pdf").string();
  kirjuri::PdfFileSink sink(missing, font, {}, {nullptr, &causes});
  kit::PrinterChannel printer(sink);
  EXPECT_THROW(print(printer, "10003"), kit::Failure);
  ASSERT_EQ(causes.lines().size(), 1u);
  EXPECT_EQ(causes.lines()[0], "printer " + missing + ": No such file or directory");
}

}  // namespace
