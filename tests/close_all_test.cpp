// Close all: file number 1 and the printer channel closed together, each
// whatever the other did.
#include "kit/channels/close_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kit/channels/console.h"
#include "kit/channels/list_file.h"
#include "kit/channels/printer_channel.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "support/capturing_sink.h"
#include "support/failure_of.h"
#include "support/scripted.h"
#include "support/temp_dir.h"

namespace {

using testing_support::failure_of;

class CloseAll : public testing_support::TempDirTest, public testing_support::ScriptedConsole {
 protected:
  testing_support::CapturingSink sink;
  kit::PrinterChannel printer{sink};
  kit::ListFile file{console};
};

TEST_F(CloseAll, ClosesTheFileAndThePrinter) {
  file.open_write("out.txt");
  file.write("10003", true);
  printer.write("a", true);
  kit::close_all(file, &printer);
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(printer.is_open());
  EXPECT_EQ(sink.calls.back(), "close");
  EXPECT_EQ(bytes("out.txt"), "10003\r\n");
}

TEST_F(CloseAll, PrinterCloseFailureIsThrownAndBothCountAsClosed) {
  sink.fail_call(3, 57);  // open, write, then the close fails
  file.open_write("out.txt");
  printer.write("a", true);
  EXPECT_EQ(failure_of([&] { kit::close_all(file, &printer); }), 57);
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(printer.is_open());
  file.open_write("again.txt");  // file number 1 is free again
}

TEST_F(CloseAll, FileFailureComesFirstAndThePrinterIsClosedToo) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  sink.fail_call(3, 57);
  file.open_write("/dev/full");
  file.write("10003", true);
  printer.write("a", true);
  EXPECT_EQ(failure_of([&] { kit::close_all(file, &printer); }), 61);
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(printer.is_open());
}

// A FIFO that takes nothing: the break ends the flush, the printer is
// closed all the same, and the break goes up.
TEST_F(CloseAll, BreakDuringTheFlushClosesBothThenGoesUp) {
  ::alarm(20);  // a flush that never ends kills the test instead of hanging it
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  file.open_write("fifo");
  for (int i = 0; i < 2000; ++i) file.write("10003", true);
  printer.write("a", true);
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    brk.raise(kit::BreakKind::kKeyboard);
  });
  EXPECT_THROW(kit::close_all(file, &printer), kit::BreakOutcome);
  breaker.join();
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(printer.is_open());
  EXPECT_EQ(sink.calls.back(), "close");
  ::close(reader);
  ::alarm(0);
}

}  // namespace
