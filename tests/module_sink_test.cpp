// kirjuri's print module through its loader and adapter, against the real
// kirjuri-print.so of this build: what it prints is what the linked sinks
// print, its failures, causes and breaks come back as this side's, and a
// module that is missing, no module, or of another version is the failure
// of the first use with its cause.
#include "kirjuri/destinations/module_sink.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include <string>
#include <vector>

#include "kirjuri/destinations/library_sinks.h"
#include "kirjuri/destinations/pdf_file_sink.h"
#include "kirjuri/form_page.h"
#include "kirjuri/pages/page_font.h"
#include "kit/channels/list_file.h"
#include "kit/channels/printer_channel.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/model/form_types.h"
#include "support/bounded_temp_dir.h"
#include "support/failure_of.h"
#include "support/page_readback.h"
#include "support/scripted.h"

namespace {

using namespace testing_support;

const std::string kModule = KIRJURI_PRINT_MODULE_FILE;
const std::string kOtherVersion = OTHER_VERSION_MODULE_FILE;
// The barcode's account, so that the pages carry everything they can.
const kirjuri::PageSettings kSettings{1.5, -2, "7944052020036082"};
using Kind = kirjuri::Destination::Kind;
const kirjuri::Destination kForms{Kind::kCupsQueue, "forms"};
const kirjuri::PrinterLimits kShort{std::chrono::milliseconds(500), std::chrono::milliseconds(500)};

class PrintModule : public BoundedTempDirTest {
 protected:
  void SetUp() override {
    BoundedTempDirTest::SetUp();
    // No print server answers, whatever runs on this machine.
    ::setenv("CUPS_SERVER", (dir() / "no-cups.sock").c_str(), 1);
  }
  kirjuri::SinkContext context() { return {&brk, &causes}; }

  // An alignment page and two forms, then a close.
  static void print_forms(kirjuri::PrinterSink& sink) {
    kit::PrinterChannel printer(sink);
    kirjuri::form_page(printer, "123456789012345678", "30", "40", *kit::form_type(1), kirjuri::kAlignmentMode);
    kirjuri::form_page(printer, "10003", "30", "40", *kit::form_type(1), "");
    kirjuri::form_page(printer, "10016", "30", "40", *kit::form_type(1), "");
    printer.close();
  }

  kit::BreakFlag brk;
  kit::FailureCauses causes;
};

TEST_F(PrintModule, APdfFileIsTheLinkedSinksFileByteForByte) {
  const std::string linked = (dir() / "linked.pdf").string(), loaded = (dir() / "loaded.pdf").string();
  kirjuri::PdfFileSink linked_sink(linked, kirjuri::PageFont::load(), kSettings, context());
  print_forms(linked_sink);

  kirjuri::PrintModule module(kSettings, &causes, {kModule});
  std::string refusal;
  ASSERT_TRUE(module.load_pages(refusal)) << refusal;
  const auto sink = module.pdf_file(loaded, {kSettings, nullptr}, context(), {});
  print_forms(*sink);
  EXPECT_TRUE(causes.lines().empty()) << causes.lines()[0];
  EXPECT_EQ(pdf_page_count(loaded), 3);
  EXPECT_EQ(bytes(loaded), bytes(linked));
}

TEST_F(PrintModule, ThePdfFileIsKeptOffTheListFileAcrossTheInterface) {
  // The list file is asked for at every call: opened after the sink was
  // made and kept off, it is refused all the same, and it stays as it was.
  const std::string path = (dir() / "forms.pdf").string();
  put(path, "10003\r\n");
  kirjuri::PrintModule module(kSettings, &causes, {kModule});
  std::string refusal;
  ASSERT_TRUE(module.load_pages(refusal)) << refusal;
  const auto sink = module.pdf_file(path, {kSettings, nullptr}, context(), {});
  ScriptedConsole con;
  kit::ListFile list(con.console);
  sink->keep_off(list);
  list.open_read("forms.pdf");
  kit::PrinterChannel printer(*sink);
  EXPECT_EQ(failure_of([&] { kirjuri::form_page(printer, "10003", "30", "40", *kit::form_type(1), ""); }),
            kit::kPermissionDenied);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer " + path + ": is the list file being printed"});
  EXPECT_NO_THROW(printer.close());
  EXPECT_EQ(bytes(path), "10003\r\n");
}

TEST_F(PrintModule, TheModulesFailuresComeBackWithTheLinkedSinksCauses) {
  // The same failure of the same setting, linked and through the module.
  kit::FailureCauses linked;
  const auto linked_sink =
      kirjuri::linked_library_sinks().print_server(kForms, {&brk, &linked}, kShort);
  EXPECT_EQ(failure_of([&] { linked_sink->open(); }), kit::kDeviceUnavailable);

  kirjuri::PrintModule module(kSettings, &causes, {kModule});
  const auto sink = module.print_server(kForms, context(), kShort);
  EXPECT_EQ(failure_of([&] { sink->open(); }), kit::kDeviceUnavailable);
  ASSERT_EQ(linked.lines().size(), 1u);
  EXPECT_EQ(causes.lines(), linked.lines());
  EXPECT_EQ(causes.lines()[0], "printer cups:forms: cannot reach the print server at " +
                                   (dir() / "no-cups.sock").string());
  // The failed sink is no broken one: it fails the same way again, and
  // takes back and closes without a word.
  EXPECT_EQ(failure_of([&] { sink->write("form\r\n"); }), kit::kDeviceUnavailable);
  sink->cancel();
  EXPECT_EQ(failure_of([&] { sink->close(); }), 0);
  EXPECT_EQ(causes.lines().size(), 1u);
  // Nor is there a default destination to fall back on.
  EXPECT_EQ(module.print_server_default(kShort), std::nullopt);
  EXPECT_EQ(causes.lines().size(), 1u);
}

TEST_F(PrintModule, ABreakOrAUserStopInTheModuleIsOneHere) {
  // A printer that does not answer: the module's sink waits, and ends its
  // wait on the program's break flag or its user's stop.
  struct Stop : kit::StopLook {
    bool stop_requested() override { return true; }
  } stop;
  kirjuri::PrintModule module(kSettings, &causes, {kModule});
  const kirjuri::Destination printer{Kind::kIppPrinter, "ipp://192.0.2.1/ipp/print"};
  const auto broken = module.print_server(printer, context(), kShort);
  brk.raise(kit::BreakKind::kKeyboard);
  EXPECT_THROW(broken->open(), kit::BreakOutcome);
  brk.clear();
  const auto stopped = module.print_server(printer, {.brk = &brk, .causes = &causes, .stop = &stop}, kShort);
  EXPECT_EQ(failure_of([&] { stopped->open(); }), kit::kUserStop);
  EXPECT_TRUE(causes.lines().empty()) << causes.lines()[0];
}

TEST_F(PrintModule, AModuleThatCannotBeLoadedIsTheFailureOfTheFirstUseWithItsCause) {
  const std::string missing = (dir() / "kirjuri-print.so").string();
  const std::string garbage = (dir() / "garbage" / "kirjuri-print.so").string();
  std::filesystem::create_directory(dir() / "garbage");
  put(garbage, "no shared object");
  const struct {
    std::string place;
    std::string cause;  // its beginning
  } kCases[] = {
      {missing, "the print module kirjuri-print.so is missing"},
      {garbage, "cannot load the print module " + garbage + ": "},
      {kOtherVersion, "cannot load the print module " + kOtherVersion + ": it is of version 0.0.0, kirjuri of 1."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.place);
    kit::FailureCauses told;
    kirjuri::PrintModule module(kSettings, &told, {c.place});
    // Made, nothing looked for yet: the first use fails, and each after it.
    const auto sink = module.print_server(kForms, {&brk, &told}, kShort);
    EXPECT_EQ(failure_of([&] { sink->open(); }), kit::kDeviceUnavailable);
    EXPECT_EQ(failure_of([&] { sink->write("form\r\n"); }), kit::kDeviceUnavailable);
    sink->cancel();
    EXPECT_EQ(failure_of([&] { sink->close(); }), 0);
    ASSERT_EQ(told.lines().size(), 1u);
    EXPECT_EQ(told.lines()[0].rfind("printer cups:forms: " + c.cause, 0), 0u) << told.lines()[0];
    // The unset setting's default: no sink to fail, so the cause is told.
    EXPECT_EQ(module.print_server_default(kShort), std::nullopt);
    ASSERT_EQ(told.lines().size(), 2u);
    EXPECT_EQ(told.lines()[1].rfind("printer: " + c.cause, 0), 0u) << told.lines()[1];
    // A PDF file is refused before the screen with the same words.
    std::string refusal;
    EXPECT_FALSE(module.load_pages(refusal));
    EXPECT_EQ(refusal.rfind(c.cause, 0), 0u) << refusal;
  }
}

}  // namespace
