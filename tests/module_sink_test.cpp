// kirjuri's print module through its loader and adapter, against the real
// kirjuri-print.so of this build: what it prints is what the linked sinks
// print, its failures, causes and breaks come back as this side's, and a
// module that is missing, no module, cut short, of another build or of
// another version is the failure of the first use with its cause.
#include "kirjuri/destinations/module_sink.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include <string>
#include <vector>

#include "kirjuri/print_module/linked_sinks.h"
#include "kirjuri/print_module/pdf_file_sink.h"
#include "kirjuri/destinations/print_module.h"
#include "kirjuri/form_page.h"
#include "kirjuri/pages/page_font.h"
#include "kit/channels/list_file.h"
#include "kirjuri/printer/form_channel.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kirjuri/pages/form_types.h"
#include "support/bounded_temp_dir.h"
#include "support/failure_of.h"
#include "support/module_bytes.h"
#include "support/page_readback.h"
#include "support/scripted.h"

namespace {

using namespace testing_support;

const std::string kModule = KIRJURI_PRINT_MODULE_FILE;
const std::string kOtherVersion = OTHER_VERSION_MODULE_FILE;
const std::string kUnresolved = UNRESOLVED_MODULE_FILE;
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
    kirjuri::FormChannel printer(sink);
    kirjuri::form_page(printer, "123456789012345678", "30", "40", *kirjuri::form_type(1), kirjuri::FormMode::kAlignment);
    kirjuri::form_page(printer, "10003", "30", "40", *kirjuri::form_type(1), kirjuri::FormMode::kNormal);
    kirjuri::form_page(printer, "10016", "30", "40", *kirjuri::form_type(1), kirjuri::FormMode::kNormal);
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
  const auto sink = module.pdf_file(loaded, context(), {});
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
  const auto sink = module.pdf_file(path, context(), {});
  ScriptedConsole con;
  kit::ListFile list(con.console);
  sink->keep_off(list);
  list.open_read("forms.pdf");
  kirjuri::FormChannel printer(*sink);
  EXPECT_EQ(failure_of([&] { kirjuri::form_page(printer, "10003", "30", "40", *kirjuri::form_type(1), kirjuri::FormMode::kNormal); }),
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
  EXPECT_EQ(module.print_server_default(), std::nullopt);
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

// The descriptors this process has open.
std::size_t open_descriptors() {
  const auto folder = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(folder), end(folder)));
}

TEST_F(PrintModule, KirjuriTakesTheModuleItWasBuiltWithWhereverItIsMapped) {
  // The build id recorded in kirjuri is the module's.
  EXPECT_EQ(kirjuri::kModuleBuildId, readelf_build_id(kModule));
  // A whole copy of it elsewhere is taken: mapped from its own path, and
  // the descriptor it was checked through is closed again.
  std::filesystem::create_directory(dir() / "copy");
  const std::string copy = (dir() / "copy" / "kirjuri-print.so").string();
  put(copy, bytes(kModule));
  const std::size_t descriptors = open_descriptors();
  kirjuri::PrintModule module(kSettings, &causes, {copy});
  std::string cause;
  ASSERT_NE(module.table(cause), nullptr) << cause;
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_NE(bytes("/proc/self/maps").find(" " + copy + "\n"), std::string::npos);
}

TEST_F(PrintModule, ModulesLoadedOneAfterAnotherAreEachTheirOwn) {
  // The module kept loaded, then another file opened through a descriptor
  // of the same number: it is that file that is loaded, and refused as of
  // another version, not the one already loaded under the name of the
  // first descriptor.
  kirjuri::PrintModule first(kSettings, &causes, {kModule});
  std::string cause;
  ASSERT_NE(first.table(cause), nullptr) << cause;
  kirjuri::PrintModule other(kSettings, &causes, {kOtherVersion}, readelf_build_id(kOtherVersion));
  EXPECT_EQ(other.table(cause), nullptr);
  EXPECT_EQ(cause, "cannot load the print module " + kOtherVersion + ": it is of version 0.0.0, kirjuri of " +
                       first.table(cause)->version);
  // And the module again, from a copy of its own.
  const std::string copy = (dir() / "kirjuri-print.so").string();
  put(copy, bytes(kModule));
  kirjuri::PrintModule again(kSettings, &causes, {copy});
  ASSERT_NE(again.table(cause), nullptr) << cause;
  EXPECT_NE(again.table(cause), first.table(cause));
}

TEST_F(PrintModule, AModuleThatCannotBeLoadedIsTheFailureOfTheFirstUseWithItsCause) {
  const std::string missing = (dir() / "kirjuri-print.so").string();
  // Files in the module's name, each in a folder of its own.
  const auto placed = [&](const std::string& folder, const std::string& bytes) {
    std::filesystem::create_directory(dir() / folder);
    const std::string path = (dir() / folder / "kirjuri-print.so").string();
    put(path, bytes);
    return path;
  };
  const std::string garbage = placed("garbage", "no shared object");
  const ModuleBytes real = module_bytes(kModule);
  ASSERT_FALSE(HasFailure());
  const Elf64_Phdr& code = real.segments[real.segment(PT_LOAD, 1)];
  const std::size_t cut_at = code.p_offset + code.p_filesz / 2;
  const std::string cut = placed("cut", real.bytes.substr(0, cut_at));
  std::string other_id;
  const std::string other_build = placed("other-build", real.another_build(other_id));
  const std::string no_build_id = placed("no-build-id", real.no_build_id());
  const std::string built_with = ", kirjuri's is " + std::string(kirjuri::kModuleBuildId) + ")";
  const std::string foreign = ": it is not the module this kirjuri was built with (";
  const struct {
    std::string place;
    std::string cause;  // its beginning
    std::string build_id = kirjuri::kModuleBuildId;  // the one kirjuri takes
  } kCases[] = {
      {missing, "the print module kirjuri-print.so is missing"},
      {garbage, "cannot load the print module " + garbage + ": it is no ELF file"},
      {cut, "cannot load the print module " + cut + ": it is cut short (" + std::to_string(cut_at) +
                " bytes, its headers need " + std::to_string(real.bytes.size()) + ")"},
      {other_build, "cannot load the print module " + other_build + foreign + "build id " + other_id + built_with},
      {no_build_id, "cannot load the print module " + no_build_id + foreign + "no build id" + built_with},
      // Another program's shared object, taken for kirjuri's own by its
      // build id or not.
      {kOtherVersion,
       "cannot load the print module " + kOtherVersion + foreign + "build id " + readelf_build_id(kOtherVersion)},
      {kOtherVersion, "cannot load the print module " + kOtherVersion + ": it is of version 0.0.0, kirjuri of 1.",
       readelf_build_id(kOtherVersion)},
      // dlopen's own refusal, of the real path and not of the descriptor's.
      {kUnresolved, "cannot load the print module " + kUnresolved + ": undefined symbol: kirjuri_print_nowhere",
       readelf_build_id(kUnresolved)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.place + ", " + c.build_id);
    const std::size_t descriptors = open_descriptors();
    kit::FailureCauses told;
    kirjuri::PrintModule module(kSettings, &told, {c.place}, c.build_id);
    // Made, nothing looked for yet: the first use fails, and each after it.
    const auto sink = module.print_server(kForms, {&brk, &told}, kShort);
    EXPECT_EQ(failure_of([&] { sink->open(); }), kit::kDeviceUnavailable);
    EXPECT_EQ(failure_of([&] { sink->write("form\r\n"); }), kit::kDeviceUnavailable);
    sink->cancel();
    EXPECT_EQ(failure_of([&] { sink->close(); }), 0);
    ASSERT_EQ(told.lines().size(), 1u);
    EXPECT_EQ(told.lines()[0].rfind("printer cups:forms: " + c.cause, 0), 0u) << told.lines()[0];
    // The unset setting's default: no sink to fail, so the cause is told.
    EXPECT_EQ(module.print_server_default(), std::nullopt);
    ASSERT_EQ(told.lines().size(), 2u);
    EXPECT_EQ(told.lines()[1].rfind("printer: " + c.cause, 0), 0u) << told.lines()[1];
    // A PDF file is refused before the screen with the same words.
    std::string refusal;
    EXPECT_FALSE(module.load_pages(refusal));
    EXPECT_EQ(refusal.rfind(c.cause, 0), 0u) << refusal;
    EXPECT_EQ(open_descriptors(), descriptors);
  }
}

}  // namespace
