// KIRJURI_PRINTER=NAME.pdf: the file is a complete PDF of every form so far
// after each one, an older file is replaced whole, a close and a reopen go
// on with the same document, a file changed meanwhile is made afresh, and a
// write that fails leaves the document of the forms before it.
#include "kirjuri/print_module/pdf_file_sink.h"

#include <gtest/gtest.h>

#include "kit/model/failure_causes.h"
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "kit/model/failure.h"
#include "kit/channels/list_file.h"
#include "support/scripted.h"
#include <sys/wait.h>
#include <unistd.h>
#include "kirjuri/form_page.h"
#include "kirjuri/pages/page_font.h"
#include "support/bounded_temp_dir.h"
#include "support/failure_of.h"
#include "support/page_readback.h"

namespace {

using namespace testing_support;

class PdfFile : public BoundedTempDirTest {
 protected:
  kit::FailureCauses causes;
  std::shared_ptr<const kirjuri::PageFont> font = kirjuri::PageFont::load();
  std::string path() const { return (dir() / "forms.pdf").string(); }

  void print(kirjuri::FormChannel& printer, const std::string& reference) {
    kirjuri::form_page(printer, reference, "3", "5", *kirjuri::form_type(3), kirjuri::FormMode::kNormal);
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
  kirjuri::FormChannel printer(sink);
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
  kirjuri::FormChannel printer(sink);
  print(printer, "10003");
  printer.close();
  std::filesystem::remove(path());
  put(path(), "someone else's");
  print(printer, "10016");
  EXPECT_EQ(pages(), (std::vector<std::string>{"10016"}));
}

TEST_F(PdfFile, FailedWriteLeavesTheFormsBeforeIt) {
  kirjuri::PdfFileSink sink(path(), font, {}, {nullptr, &causes});
  kirjuri::FormChannel printer(sink);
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
  const int failure = failure_of([&] { print(printer, "10016"); });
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
  kirjuri::FormChannel printer(sink);
  EXPECT_THROW(print(printer, "10003"), kit::Failure);
  ASSERT_EQ(causes.lines().size(), 1u);
  EXPECT_EQ(causes.lines()[0], "printer " + missing + ": No such file or directory");
}

// Two kirjuri on one PDF file: the one that came second fails at its
// first form, and the first one's pages stay whole. The other run is a
// process of its own that holds the file from its first form on.
TEST_F(PdfFile, SecondRunOnTheSameFileFailsAtItsFirstForm) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    kirjuri::PdfFileSink sink(path(), font, {});
    kirjuri::FormChannel printer(sink);
    print(printer, "10003");
    printer.close();  // a close-all: the file stays the run's
    char c = 1;
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) ::_exit(1);
    print(printer, "10016");
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  {
    kirjuri::PdfFileSink sink(path(), font, {}, {nullptr, &causes});
    kirjuri::FormChannel printer(sink);
    const int failure = failure_of([&] { print(printer, "20008"); });
    EXPECT_EQ(failure, kit::kDeviceUnavailable);
    EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer " + path() + ": in use by another run"});
    EXPECT_NO_THROW(printer.close());
  }
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(pages(), (std::vector<std::string>{"10003", "10016"}));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  // Once the other run has ended, the file is free, for a document of its own.
  kirjuri::PdfFileSink sink(path(), font, {});
  kirjuri::FormChannel printer(sink);
  print(printer, "20008");
  EXPECT_EQ(pages(), (std::vector<std::string>{"20008"}));
}

// A list file named like a PDF, under its own name or through a link, is
// never a PDF destination: it would be replaced by the pages of itself.
TEST_F(PdfFile, TheListFileIsNoPdfFile) {
  put(path(), "10003\r\n");
  ASSERT_EQ(::symlink("forms.pdf", (dir() / "link.pdf").c_str()), 0);
  ScriptedConsole con;
  kit::ListFile list(con.console);
  list.open_read("forms.pdf");
  for (const std::string& name : {path(), (dir() / "link.pdf").string()}) {
    causes = {};
    kirjuri::PdfFileSink sink(name, font, {}, {nullptr, &causes});
    sink.keep_off(list);
    kirjuri::FormChannel printer(sink);
    const int failure = failure_of([&] { print(printer, "10003"); });
    EXPECT_EQ(failure, kit::kPermissionDenied) << name;
    EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer " + name + ": is the list file being printed"});
    EXPECT_NO_THROW(printer.close());
  }
  EXPECT_EQ(bytes(path()), "10003\r\n");
}

// A PDF file that is a link to nothing: its target is not made.
TEST_F(PdfFile, ALinkToNothingIsNoPdfFile) {
  ASSERT_EQ(::symlink("elsewhere/forms.pdf", path().c_str()), 0);
  kirjuri::PdfFileSink sink(path(), font, {}, {nullptr, &causes});
  kirjuri::FormChannel printer(sink);
  EXPECT_THROW(print(printer, "10003"), kit::Failure);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer " + path() + ": is a link to a file that is not there"});
  EXPECT_FALSE(std::filesystem::exists(dir() / "elsewhere"));
}

// The longest name a file may have: the file made beside it for the first
// page has a name of its own, not this one made longer.
TEST_F(PdfFile, NameOfTheLongestLengthIsAPdfFile) {
  const std::string name = (dir() / (std::string(251, 'l') + ".pdf")).string();
  kirjuri::PdfFileSink sink(name, font, {}, {nullptr, &causes});
  kirjuri::FormChannel printer(sink);
  print(printer, "10003");
  printer.close();
  EXPECT_TRUE(causes.lines().empty()) << causes.lines().front();
  EXPECT_EQ(pdf_page_count(name), 1);
}

}  // namespace
