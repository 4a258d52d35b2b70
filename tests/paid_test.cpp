// laskuri --paid as a script runs it: the vectors' lines exactly, the
// summary, the unpaid list written whole or not at all, standard input, the
// list found by its name in any case, OUT that names an input refused with
// status 2, lines that cannot be written and a list line too long with
// status 1 and no OUT, the arguments refused with status 2 and the files
// refused with status 1.
#include "laskuri/paid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "laskuri/script.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Fixture that runs the parser and then the runner inside the test process, with the vector files
// copied into a fresh directory. SetUp copies into dir() while the tests and `run` use bare names
// such as "list.txt", so the working directory must be dir() for the whole of each test. A test
// may overwrite or link its copies freely; the originals under PAYMENT_VECTORS serve as the
// reference to compare with.
class Paid : public testing_support::TempDirTest {
 protected:
  // The base class goes first, because dir() is the target of the copies. `copy_file` throws on a
  // missing source or an existing target, so a vector that is not there fails the test before its
  // body runs.
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : kFiles) fs::copy_file(fs::path(PAYMENT_VECTORS) / name, dir() / name);
  }

  // The number of names counts as well: UnpaidIsAReferenceListOfTheUnpaidAsTheyStand expects
  // exactly std::size(kFiles) files plus its own two.
  static constexpr const char* kFiles[] = {
      "list.txt",      "payments-1.txt", "payments-2.txt", "notification.xml",     "expected.tsv",
      "VASTIKE.TXT",   "VASTIKE-RF.TXT", "bank-1201.txt",  "bank-1202.txt",        "camt-1205.xml",
      "vastike-expected.tsv", "vastike-rf-expected.tsv"};

  // What one run left behind. `out` stays empty when the caller passed its own descriptor, since
  // only stdout.txt is read back.
  struct Result {
    int status;
    std::string out, err;
  };

  // The whole of laskuri's script path: the arguments parsed, then run,
  // its lines to `out_fd` (a file, read back, when none is given).
  static Result run(std::vector<std::string_view> args, int in_fd = -1, int out_fd = -1) {
    std::FILE* err = std::tmpfile();
    // O_TRUNC lets a test call `run` several times: each result holds the lines of its own run,
    // not the remains of a longer one before it.
    const int out = out_fd >= 0 ? out_fd : ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const laskuri::ScriptRequest request = laskuri::parse_script(args);
    // `run_script` takes no input descriptor, so a test that supplies standard input goes to
    // `run_paid` directly. A request that was refused in parsing still goes to `run_script`, which
    // reports it, even when `in_fd` is given.
    const int status = request.kind == laskuri::ScriptRequest::Kind::kPaid && in_fd >= 0
                           ? laskuri::run_paid(request.paid, in_fd, out, err)
                           : laskuri::run_script(request, out, err);
    // Only the descriptor opened here is closed. One handed in stays the caller's, who may use it
    // for several runs.
    if (out_fd < 0) ::close(out);
    // The same stream was just written; it has to be repositioned before it may be read.
    std::rewind(err);
    std::string e;
    for (int c; (c = std::fgetc(err)) != EOF;) e += static_cast<char>(c);
    std::fclose(err);
    return {status, out_fd < 0 ? bytes("stdout.txt") : "", e};
  }

  // The names in the working directory, but the lines' file.
  static std::vector<std::string> names() {
    std::vector<std::string> n;
    // stdout.txt is left out because `run` itself creates it; otherwise a list taken before the
    // first run would differ from one taken after it.
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().filename() != "stdout.txt") n.push_back(e.path().filename().string());
    // A directory is iterated in no particular order, so two lists can be compared only once
    // sorted.
    std::sort(n.begin(), n.end());
    return n;
  }
};

// The counts of the summary tie up: 8 paid, 3 unpaid and 1 invalid make the 12 references, and the
// 2 unknown and 1 missing references make the 3 payments not in the list.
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

// Both lists must give the same summary, 13 paid and 7 unpaid of 20, so the form in which a
// reference is written changes the lines but not the matching.
TEST_F(Paid, TheTreasurersMonthLeavesNoPayerUnpaid) {
  // References in the messages, the RF form, a correction of one of two
  // payments, a download given twice, the names made text, the list named
  // as a person types it: both lists, national and RF.
  for (const auto& [list, expected] : {std::pair{"vastike.txt", "vastike-expected.tsv"},
                                       std::pair{"vastike-rf.txt", "vastike-rf-expected.tsv"}}) {
    const Result r = run({"--paid", list, "bank-1201.txt", "bank-1202.txt", "camt-1205.xml", "--unpaid", "MUISTUTUS.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bytes(expected)) << list;
    EXPECT_EQ(r.err,
              "References in the list: 20; paid 13, 564.20 in all; unpaid 7; invalid 0\n"
              "Payments not in the list: 2, 68.00 (0 to references it does not hold, 2 with no reference)\n"
              "Corrections and reversals taken off: 1, 9999.00\n"
              "Payments seen twice and counted once: 2\n"
              "References found in the message text alone: 6\n");
  }
  // Each round writes the same OUT, so what stands here comes from the last one, the RF list: its
  // 7 unpaid references in the RF form, with nothing left of the national ones written before.
  EXPECT_EQ(bytes("MUISTUTUS.TXT"), "RF5911620\r\nRF9611633\r\nRF3611646\r\nRF8911662\r\nRF2911675\r\nRF6611688\r\nRF8211691\r\n");
}

TEST_F(Paid, TheListIsFoundByItsNameInAnyCase) {
  // The directory's name is typed in another case too, as in "kesa/VASTIKE.txt", so each part of
  // the path has to be matched, not just the last.
  fs::create_directory("Kesa");
  fs::copy_file("VASTIKE.TXT", "Kesa/Vastike.Txt");
  for (const char* name : {"vastike.txt", "Vastike.txt", "VASTIKE.TXT", "kesa/VASTIKE.txt", "./KESA/vastike.TXT"}) {
    const Result r = run({"--paid", name, "bank-1201.txt", "bank-1202.txt", "camt-1205.xml"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, bytes("vastike-expected.tsv")) << name;
  }
  // Two names that differ only in case: neither is taken for a third.
  put("Two.txt", "10003\r\n");
  // "two.txt" now matches both names and equals neither. The error is the ordinary one for a
  // missing file and quotes the name as it was typed.
  put("TWO.txt", "10003\r\n");
  const Result r = run({"--paid", "two.txt", "payments-1.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "laskuri: cannot read the list 'two.txt': No such file or directory\n");
}

TEST_F(Paid, UnpaidNamingAnInputIsRefusedAndNothingIsWritten) {
  // The directory must exist for "./sub/../list.txt" to resolve at all, besides holding the link.
  fs::create_directory("sub");
  // A relative link target is taken from the link's own directory, hence the "../".
  fs::create_symlink("../list.txt", "sub/link-to-list");
  fs::create_symlink("payments-2.txt", "link-to-bank");
  // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
  // would not find this one: the files themselves have to be compared.
  fs::create_hard_link("notification.xml", "hard.xml");
  const struct {
    std::vector<std::string_view> args;
    const char* says;
  } cases[] = {
      {{"--paid", "list.txt", "payments-1.txt", "--unpaid", "list.txt"}, "'list.txt' is the list 'list.txt'"},
      {{"--paid", "LIST.TXT", "payments-1.txt", "--unpaid", "list.txt"}, "'list.txt' is the list 'LIST.TXT'"},
      {{"--paid", "list.txt", "payments-1.txt", "--unpaid", "./sub/../list.txt"}, "is the list 'list.txt'"},
      {{"--paid", "list.txt", "payments-1.txt", "--unpaid", "sub/link-to-list"}, "is the list 'list.txt'"},
      {{"--paid", "sub/link-to-list", "payments-1.txt", "--unpaid", "list.txt"}, "is the list 'sub/link-to-list'"},
      {{"--paid", "list.txt", "payments-1.txt", "payments-2.txt", "--unpaid", "payments-2.txt"},
       "is the bank file 'payments-2.txt'"},
      {{"--paid", "list.txt", "payments-1.txt", "payments-2.txt", "--unpaid", "link-to-bank"},
       "is the bank file 'payments-2.txt'"},
      {{"--paid", "list.txt", "hard.xml", "--unpaid", "notification.xml"}, "is the bank file 'hard.xml'"},
  };
  // Taken after the links are made and before the first run, so that any file a refused run leaves
  // behind shows as a difference.
  const std::vector<std::string> before = names();
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "");
    // `rfind` with position 0 can match only at the start, which makes it a test of the prefix.
    EXPECT_EQ(r.err.rfind("laskuri: --unpaid ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with(": it would be overwritten\n")) << r.err;
  }
  EXPECT_EQ(names(), before);
  // The names alone would not show a file that was emptied or rewritten in place, so the contents
  // are compared with the originals.
  for (const char* name : {"list.txt", "payments-2.txt", "notification.xml"})
    EXPECT_EQ(bytes(name), bytes(fs::path(PAYMENT_VECTORS) / name)) << name;
}

// Standard input brings no name to compare, as with a shell's "< payments-1.txt", so the file has
// to be recognised through the open descriptor.
TEST_F(Paid, UnpaidNamingTheFileOnStandardInputIsRefused) {
  const int in = ::open("payments-1.txt", O_RDONLY | O_CLOEXEC);
  const Result r = run({"--paid", "list.txt", "-", "--unpaid", "payments-1.txt"}, in);
  ::close(in);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "laskuri: --unpaid 'payments-1.txt' is standard input, which is a bank file: it would be overwritten\n");
  EXPECT_EQ(bytes("payments-1.txt"), bytes(fs::path(PAYMENT_VECTORS) / "payments-1.txt"));
}

TEST_F(Paid, LinesThatCannotBeWrittenAreAFailureAndWriteNoUnpaid) {
  // A full disk, and a reader that has gone (as laskuri's main ignores
  // SIGPIPE, so does this test while it runs).
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::close(p[0]);
  // /dev/full fails each write with ENOSPC; the pipe, whose reading end is closed already, fails
  // with EPIPE once SIGPIPE is ignored. Without that the signal would end the test program.
  const struct {
    int fd;
    std::string cause;
  } outs[] = {{::open("/dev/full", O_WRONLY | O_CLOEXEC), std::strerror(ENOSPC)}, {p[1], std::strerror(EPIPE)}};
  for (const auto& o : outs) {
    ASSERT_GE(o.fd, 0);
    put("old.txt", "old reminders\r\n");
    // OUT is tried both as a new name and as an existing file: the first must not appear, the
    // second must keep its old contents.
    for (const char* out : {"new.txt", "old.txt"}) {
      const Result r = run({"--paid", "list.txt", "payments-1.txt", "--unpaid", out}, -1, o.fd);
      EXPECT_EQ(r.status, 1) << o.cause;
      EXPECT_EQ(r.err, "laskuri: cannot write to standard output: " + o.cause + "; '" + out + "' is not written\n");
    }
    EXPECT_FALSE(fs::exists("new.txt"));
    EXPECT_EQ(bytes("old.txt"), "old reminders\r\n");
    // With no OUT asked for, the message ends at the cause and says nothing of a file not written.
    const Result r = run({"--paid", "list.txt", "payments-1.txt"}, -1, o.fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "laskuri: cannot write to standard output: " + o.cause + "\n");
    ::close(o.fd);
  }
  std::signal(SIGPIPE, old_handler);
}

// Covers both sides of the limit: a line of exactly kLongestListLine bytes is listed as invalid
// and the run succeeds, while one byte more refuses the whole list.
TEST_F(Paid, AListLineLongerThanAnyReferenceRefusesTheList) {
  const std::string line(laskuri::kLongestListLine, 'x');
  // The long line ends in a bare LF, so its length is the limit exactly, with no CR to count or
  // not.
  put("long.txt", "10003\r\n" + line + "\n10016\r\n");  // as long as a line may be: a line, not a reference
  Result r = run({"--paid", "long.txt", "payments-1.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string lines =
      "10003\tpaid\t49.00\t1\t2026-12-01\tVIRTANEN M\n" + line + "\tinvalid\t0.00\t0\t\t\n10016\tunpaid\t0.00\t0\t\t\n";
  // Only the beginning is compared, because the output goes on with lines for payments that the
  // list does not hold.
  EXPECT_EQ(r.out.substr(0, lines.size()), lines);
  // The three ways to be too long: by one byte in the middle of the list, in a last line with no
  // line end, and in a file of zero bytes that has no line end anywhere. The number in the message
  // is the line's own, counted from 1.
  const struct {
    std::string list;
    const char* says;
  } cases[] = {
      {"10003\r\n" + line + "x\r\n10016\r\n", "line 2 is longer than 1024 bytes: it is no reference list"},
      {"10003\r\n10016\r\n" + line + line, "line 3 is longer than 1024 bytes: it is no reference list"},
      {std::string(300000, '\0'), "line 1 is longer than 1024 bytes: it is no reference list"},
  };
  for (const auto& c : cases) {
    put("long.txt", c.list);
    // Written afresh in each round, so that every refusal is checked against an OUT that already
    // had contents.
    put("out.txt", "kept\r\n");
    r = run({"--paid", "long.txt", "payments-1.txt", "--unpaid", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("laskuri: cannot read the list 'long.txt': ") + c.says + "\n");
    EXPECT_EQ(bytes("out.txt"), "kept\r\n");
  }
  // What a character 26 ends is not read.
  put("long.txt", "10003\r\n\x1a" + line + line);
  // After the character 26 stand twice the longest line's bytes with no line end; were they read,
  // the list would be refused as in the cases above.
  r = run({"--paid", "long.txt", "payments-1.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Paid, ABankFileOfTwoPaymentsUnderOneIdIsRefusedNamingBoth) {
  // The second download gives archive id ...00005 to another amount.
  std::string second = bytes("payments-2.txt");
  // The record is found by its archive id, and the offsets below count from the id's first
  // character.
  const std::size_t at = second.find("2612020001A00005");
  ASSERT_NE(at, std::string::npos);
  // The amount's 10 digits begin 50 characters after the start of the id: 16 + 20 + 12 + 2. The
  // new digits are as many as the old, so that the rest of the record stays in its columns.
  second.replace(at + 16 + 20 + 12 + 2, 10, "0000011000");  // 110.00, not 100.00
  // The total in the record 9 goes up by the same 1000 as the amount, 62000 to 63000 as 10000 to
  // 11000. The batch still adds up, and the repeated id is what remains to be refused.
  second.replace(second.find("9000004000000062000"), 19, "9000004000000063000");
  put("other.txt", second);
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "other.txt", "--unpaid", "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists("out.txt"));
  EXPECT_EQ(r.err,
            "laskuri: bank file 'other.txt': record 2: archive id 2612020001A00005 was given before, by record 8 of "
            "'payments-1.txt', to a payment of another reference, amount or date: the files cannot be trusted; "
            "nothing is written\n");
}

// The same files as in GivesTheVectorsLinesExactly with the notification once more: its payments
// raise the count of those seen twice from 3 to 9, and the lines stay the same.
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
  // A UTF-8 byte order mark goes before the XML, so the content has to be told apart with those
  // three bytes in front of it.
  const std::string xml = "\xef\xbb\xbf" + bytes("notification.xml");
  // A pipe holds a limited amount, so writing all of it before `run` starts reading could block
  // for ever. The thread then closes the writing end, since the reader sees the end of its input
  // only after that.
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < xml.size()) at += static_cast<std::size_t>(::write(p[1], xml.data() + at, xml.size() - at));
    ::close(p[1]);
  });
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "-", "payments-2.txt"}, p[0]);
  // The join comes before the reading end is closed, so that the writer never writes to a pipe
  // without a reader.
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
  // The invalid reference is not among them: OUT holds just the 3 unpaid ones, each ended by CR
  // LF.
  EXPECT_EQ(bytes("old.txt"), "10016\r\n10087\r\n10090\r\n");
  struct stat st {};
  ASSERT_EQ(::stat("old.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // replaced, keeping its mode
  // Nothing is left beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
  // The two besides the vectors are old.txt and stdout.txt; a temporary file left over from the
  // replacing would make it three.
  EXPECT_EQ(names.size(), std::size(kFiles) + 2);
  EXPECT_EQ(r.out, bytes("expected.tsv"));
}

TEST_F(Paid, UnpaidNewFileAndAnEmptyOneWhenAllArePaid) {
  put("one.txt", "10003\r\n");
  EXPECT_EQ(run({"--paid", "one.txt", "payments-1.txt", "--unpaid", "sub.txt"}).status, 0);
  EXPECT_EQ(bytes("sub.txt"), "");
  // An empty list is still a file: this tells an OUT written with nothing in it from one that was
  // never made.
  ASSERT_TRUE(fs::exists("sub.txt"));
  EXPECT_EQ(run({"--paid", "list.txt", "payments-1.txt", "--unpaid", "new.txt"}).status, 0);
  // With the first bank file alone 8 references stay unpaid, against 3 when all the files are
  // given. The last one is written in the RF form, as the list has it.
  EXPECT_EQ(bytes("new.txt"), "10016\r\n10045\r\n10058\r\n10061\r\n10074\r\n10087\r\n10090\r\nRF5710007\r\n");
}

TEST_F(Paid, ARefusedBankFileWritesNothingAndNamesItsRecord) {
  std::string truncated = bytes("payments-2.txt");
  // The cut falls between two records, so the records that remain are whole and only the missing
  // record 9 shows that the file is not.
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
  // Cut by bytes in the middle of the document. The check below takes the message's beginning
  // only, so the line number and the cause may change with the vector.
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
  // The first bank file was good, yet no line is given: output begins only when all the bank files
  // have been read.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("laskuri: bank file 'gone.txt': cannot open it: No such file or directory; nothing is written\n", 0), 0u) << r.err;
  // A directory can be opened for reading and fails at the first read, so the message says "cannot
  // read it" where the missing file above had "cannot open it".
  r = run({"--paid", "list.txt", "payments-1.txt", "."});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("laskuri: bank file '.': cannot read it: Is a directory; nothing is written\n", 0), 0u) << r.err;
  put("empty.txt", "");
  EXPECT_EQ(run({"--paid", "list.txt", "empty.txt"}).status, 1);
  // OUT that cannot be written: the lines are whole and still given.
  r = run({"--paid", "list.txt", "payments-1.txt", "payments-2.txt", "notification.xml", "--unpaid", "no/such/dir/out.txt"});
  // The lines go out before OUT is written, so a failure here leaves them complete and shows in
  // the status. In the opposite case, when the lines fail, OUT is not touched.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bytes("expected.tsv"));
  EXPECT_EQ(r.err.rfind("laskuri: cannot create a file beside 'no/such/dir/out.txt': No such file or directory\n", 0), 0u)
      << r.err;
}

// An ordinary OUT is replaced by a new file made beside it; done to a device, that would put a
// regular file in its place. Hence the check that /dev/null is still a character device.
TEST_F(Paid, UnpaidToADeviceIsWrittenInPlace) {
  const Result r = run({"--paid", "list.txt", "payments-1.txt", "--unpaid", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Arguments and the message they must give, without the "laskuri: " before it and the line end
// after it, which the test adds.
struct BadCase {
  std::vector<std::string_view> args;
  std::string error;
};

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, IsStatusTwoWithOneLine) {
  std::FILE* err = std::tmpfile();
  const laskuri::ScriptRequest request = laskuri::parse_script(GetParam().args);
  // The output descriptor is -1: a refused request has no lines to write, so none is needed. The
  // files named in the cases do not exist either, since the refusal comes from the arguments
  // alone.
  EXPECT_EQ(laskuri::run_script(request, -1, err), 2);
  std::rewind(err);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  std::fclose(err);
  EXPECT_EQ(line, "laskuri: " + GetParam().error + "\n");
}

// The value of --unpaid does not count as a bank file, so "list.txt --unpaid out.txt" is still one
// file short. "-" may stand for the list or for one bank file, but not for both and not for OUT.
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

// The list is the first name that is not an option's value, even when --unpaid comes before it;
// the names after it are the bank files in the order given, with "-" kept as it is.
TEST(Parse, TakesUnpaidAnywhereAfterPaid) {
  const auto parsed = laskuri::parse_paid({"--paid", "--unpaid", "out.txt", "list.txt", "a.txt", "-"});
  ASSERT_TRUE(std::holds_alternative<laskuri::PaidRequest>(parsed));
  const auto& r = std::get<laskuri::PaidRequest>(parsed);
  EXPECT_EQ(r.list, "list.txt");
  EXPECT_EQ(r.bank_files, (std::vector<std::string>{"a.txt", "-"}));
  EXPECT_EQ(r.unpaid, "out.txt");
  // --paid alone is enough to choose the script path, though it is too little to run: the refusal
  // is then reported there with status 2.
  EXPECT_TRUE(laskuri::is_script({"--paid"}));
}

}  // namespace
