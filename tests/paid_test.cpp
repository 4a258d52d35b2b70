// laskuri --paid as a script runs it: the vectors' lines exactly, the
// summary, the unpaid list written whole or not at all, standard input, the
// arguments refused with status 2 and the files refused with status 1.
#include "laskuri/paid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "laskuri/script.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class Paid : public testing_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : {"list.txt", "payments-1.txt", "payments-2.txt", "notification.xml", "expected.tsv"})
      fs::copy_file(fs::path(PAYMENT_VECTORS) / name, dir() / name);
  }

  struct Result {
    int status;
    std::string out, err;
  };

  // The whole of laskuri's script path: the arguments parsed, then run.
  static Result run(std::vector<std::string_view> args, int in_fd = -1) {
    std::FILE* err = std::tmpfile();
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const laskuri::ScriptRequest request = laskuri::parse_script(args);
    const int status = request.kind == laskuri::ScriptRequest::Kind::kPaid && in_fd >= 0
                           ? laskuri::run_paid(request.paid, in_fd, out, err)
                           : laskuri::run_script(request, out, err);
    ::close(out);
    std::rewind(err);
    std::string e;
    for (int c; (c = std::fgetc(err)) != EOF;) e += static_cast<char>(c);
    std::fclose(err);
    return {status, bytes("stdout.txt"), e};
  }
};

TEST_F(Paid, GivesTheVectorsLinesExactly) {
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "payments-2.txt", "notification.xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, bytes("expected.tsv"));
  EXPECT_EQ(r.err,
            "References in the list: 12; paid 8, 359.00 in all; unpaid 3; invalid 1\n"
            "Payments not in the list: 3, 65.00 (2 to references it does not hold, 1 with no reference)\n"
            "Corrections and reversals taken off: 1, 25.00\n"
            "Payments seen twice and counted once: 3\n"
            "References found in the message text alone: 1\n");
}

TEST_F(Paid, TheOrderOfTheFilesAndAFileGivenTwiceChangeNothing) {
  // The references not in the list come in the order first paid: 55550 is
  // in both reference payment files.
  const Result r = run({"--paid", "list.txt", "payments-2.txt", "payments-1.txt", "notification.xml", "notification.xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, bytes("expected.tsv"));
  EXPECT_NE(r.err.find("Payments seen twice and counted once: 9\n"), std::string::npos) << r.err;
}

TEST_F(Paid, ABankFileFromStandardInputToldByItsContent) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const std::string xml = "\xef\xbb\xbf" + bytes("notification.xml");
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < xml.size()) at += static_cast<std::size_t>(::write(p[1], xml.data() + at, xml.size() - at));
    ::close(p[1]);
  });
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "-", "payments-2.txt"}, p[0]);
  writer.join();
  ::close(p[0]);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, bytes("expected.tsv"));
}

TEST_F(Paid, UnpaidIsAReferenceListOfTheUnpaidAsTheyStand) {
  put("old.txt", "an older list\r\n");
  ::chmod("old.txt", 0640);
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "payments-2.txt", "notification.xml", "--unpaid", "old.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bytes("old.txt"), "10016\r\n10087\r\n10090\r\n");
  struct stat st {};
  ASSERT_EQ(::stat("old.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // replaced, keeping its mode
  // Nothing is left beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(r.out, bytes("expected.tsv"));
}

TEST_F(Paid, UnpaidNewFileAndAnEmptyOneWhenAllArePaid) {
  put("one.txt", "10003\r\n");
  EXPECT_EQ(run({"--paid", "one.txt", "payments-1.txt", "--unpaid", "sub.txt"}).status, 0);
  EXPECT_EQ(bytes("sub.txt"), "");
  ASSERT_TRUE(fs::exists("sub.txt"));
  EXPECT_EQ(run({"--paid", "list.txt", "payments-1.txt", "--unpaid", "new.txt"}).status, 0);
  EXPECT_EQ(bytes("new.txt"), "10016\r\n10045\r\n10058\r\n10061\r\n10074\r\n10087\r\n10090\r\nRF5710007\r\n");
}

TEST_F(Paid, ARefusedBankFileWritesNothingAndNamesItsRecord) {
  std::string truncated = bytes("payments-2.txt");
  truncated.resize(truncated.size() - 92);  // the record 9 lost
  put("cut.txt", truncated);
  put("out.txt", "kept\r\n");
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "cut.txt", "--unpaid", "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(bytes("out.txt"), "kept\r\n");
  EXPECT_EQ(r.err,
            "laskuri: bank file 'cut.txt': the file ends inside the batch that record 1 begins, with no record 9: it is "
            "not whole; nothing is written\n");
}

TEST_F(Paid, ATruncatedNotificationWritesNothingAndNamesItsLine) {
  put("cut.xml", bytes("notification.xml").substr(0, 1500));
  const Result r = run({"--paid", "list.txt", "cut.xml", "--unpaid", "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists("out.txt"));
  EXPECT_EQ(r.err.rfind("laskuri: bank file 'cut.xml': line ", 0), 0u) << r.err;
}

TEST_F(Paid, FilesThatCannotBeReadOrWritten) {
  Result r = run({"--paid", "missing.txt", "payments-1.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "laskuri: cannot read the list 'missing.txt': No such file or directory\n");
  r = run({"--paid", "list.txt", "payments-1.txt", "gone.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("laskuri: bank file 'gone.txt': cannot open it: No such file or directory; nothing is written\n", 0), 0u) << r.err;
  r = run({"--paid", "list.txt", "payments-1.txt", "."});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("laskuri: bank file '.': cannot read it: Is a directory; nothing is written\n", 0), 0u) << r.err;
  put("empty.txt", "");
  EXPECT_EQ(run({"--paid", "list.txt", "empty.txt"}).status, 1);
  // OUT that cannot be written: the lines are whole and still given.
  r = run({"--paid", "list.txt", "payments-1.txt", "payments-2.txt", "notification.xml", "--unpaid", "no/such/dir/out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bytes("expected.tsv"));
  EXPECT_EQ(r.err.rfind("laskuri: cannot create a file beside 'no/such/dir/out.txt': No such file or directory\n", 0), 0u)
      << r.err;
}

TEST_F(Paid, UnpaidToADeviceIsWrittenInPlace) {
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "--unpaid", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

struct BadCase {
  std::vector<std::string_view> args;
  std::string error;
};

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, IsStatusTwoWithOneLine) {
  std::FILE* err = std::tmpfile();
  const laskuri::ScriptRequest request = laskuri::parse_script(GetParam().args);
  EXPECT_EQ(laskuri::run_script(request, -1, err), 2);
  std::rewind(err);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  std::fclose(err);
  EXPECT_EQ(line, "laskuri: " + GetParam().error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(BadCase{{"--paid"}, "--paid needs the reference list and at least one bank file"},
                      BadCase{{"--paid", "list.txt"}, "--paid needs the reference list and at least one bank file"},
                      BadCase{{"--paid", "list.txt", "--unpaid", "out.txt"},
                              "--paid needs the reference list and at least one bank file"},
                      BadCase{{"--paid", "l", "b", "--unpaid"}, "--unpaid needs a file name"},
                      BadCase{{"--paid", "l", "b", "--unpaid", ""}, "--unpaid needs a file name"},
                      BadCase{{"--paid", "l", "b", "--unpaid", "-"}, "--unpaid needs a file name"},
                      BadCase{{"--paid", "l", "b", "--unpaid", "a", "--unpaid", "b"}, "--unpaid is given twice"},
                      BadCase{{"--paid", "l", "b", "--output", "a"}, "unknown option '--output' for --paid"},
                      BadCase{{"--paid", "l", "", "b"}, "an empty file name after --paid"},
                      BadCase{{"--paid", "-", "-"}, "standard input ('-') can be read only once"}));

TEST(Parse, TakesUnpaidAnywhereAfterPaid) {
  const auto parsed = laskuri::parse_paid({"--paid", "--unpaid", "out.txt", "list.txt", "a.txt", "-"});
  ASSERT_TRUE(std::holds_alternative<laskuri::PaidRequest>(parsed));
  const auto& r = std::get<laskuri::PaidRequest>(parsed);
  EXPECT_EQ(r.list, "list.txt");
  EXPECT_EQ(r.bank_files, (std::vector<std::string>{"a.txt", "-"}));
  EXPECT_EQ(r.unpaid, "out.txt");
  EXPECT_TRUE(laskuri::is_script({"--paid"}));
}

}  // namespace
