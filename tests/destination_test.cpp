// The map of the printer setting: every kind, the order in which the rules
// decide, and the edges of each rule. Pure: nothing is opened or asked.
#include "kirjuri/printer/destination.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kirjuri::Destination;
using kirjuri::parse_destination;
using Kind = Destination::Kind;

struct Case {
  const char* setting;  // null: unset
  const char* working_directory;
  Destination expected;
};

template <std::size_t N>
void expect_each(const Case (&cases)[N]) {
  for (const Case& c : cases)
    EXPECT_EQ(parse_destination(c.setting, c.working_directory), c.expected)
        << (c.setting ? c.setting : "(unset)") << " in " << c.working_directory;
}

TEST(Destination, EverySettingHasItsKind) {
  const Case cases[] = {
      // Unset, and empty as unset.
      {nullptr, "/home/anna", {Kind::kUnset, ""}},
      {"", "/home/anna", {Kind::kUnset, ""}},
      // A command: everything behind the bar, as it is; an empty one too
      // (its sink refuses it when it is opened).
      {"|lpr -P forms", "/", {Kind::kCommand, "lpr -P forms"}},
      {"|", "/", {Kind::kCommand, ""}},
      {"| lp -d x", "/", {Kind::kCommand, " lp -d x"}},
      // The print server.
      {"cups:forms", "/", {Kind::kCupsQueue, "forms"}},
      {"cups:", "/", {Kind::kCupsDefault, ""}},
      {"ipp://printer.local/ipp/print", "/", {Kind::kIppPrinter, "ipp://printer.local/ipp/print"}},
      {"ipps://10.0.0.5:631/ipp/print", "/", {Kind::kIppPrinter, "ipps://10.0.0.5:631/ipp/print"}},
      {"ipp://", "/", {Kind::kIppPrinter, "ipp://"}},
      // A PDF file, by its name's end in any case, wherever it is.
      {"forms.pdf", "/home/anna", {Kind::kPdfFile, "forms.pdf"}},
      {"/tmp/Lomakkeet.PDF", "/", {Kind::kPdfFile, "/tmp/Lomakkeet.PDF"}},
      {"/dev/shm/forms.pdf", "/", {Kind::kPdfFile, "/dev/shm/forms.pdf"}},
      {"x.Pdf", "/", {Kind::kPdfFile, "x.Pdf"}},
      // A name that is only the end is no PDF file's.
      {".pdf", "/home/anna", {Kind::kFile, ".pdf"}},
      {"forms.pdf.prn", "/", {Kind::kFile, "forms.pdf.prn"}},
      // Devices: under /dev, the path as it was written.
      {"/dev/usb/lp0", "/home/anna", {Kind::kDevice, "/dev/usb/lp0"}},
      {"/dev/null", "/", {Kind::kDevice, "/dev/null"}},
      {"lp0", "/dev", {Kind::kDevice, "lp0"}},
      {"usb/lp0", "/dev/", {Kind::kDevice, "usb/lp0"}},
      {"../dev/lp0", "/home", {Kind::kDevice, "../dev/lp0"}},
      {"/tmp/../dev/lp0", "/", {Kind::kDevice, "/tmp/../dev/lp0"}},
      // Files: anything else.
      {"forms.prn", "/home/anna", {Kind::kFile, "forms.prn"}},
      {"lp0", "/home/anna", {Kind::kFile, "lp0"}},
      {"/devices/lp0", "/", {Kind::kFile, "/devices/lp0"}},
      {"/dev", "/", {Kind::kFile, "/dev"}},
      {"/dev/../tmp/lp0", "/", {Kind::kFile, "/dev/../tmp/lp0"}},
      {"CUPS:forms", "/home/anna", {Kind::kFile, "CUPS:forms"}},
      {"http://printer/ipp", "/home/anna", {Kind::kFile, "http://printer/ipp"}},
      {" cups:forms", "/home/anna", {Kind::kFile, " cups:forms"}},
  };
  expect_each(cases);
}

// Where two rules fit, the earlier decides: the command before everything,
// the print server before a PDF file's name, a PDF file before a device.
TEST(Destination, TheFirstRuleThatFitsDecides) {
  const Case cases[] = {
      {"|lpr forms.pdf", "/", {Kind::kCommand, "lpr forms.pdf"}},
      {"|cups:forms", "/", {Kind::kCommand, "cups:forms"}},
      {"|/dev/lp0", "/", {Kind::kCommand, "/dev/lp0"}},
      {"cups:forms.pdf", "/", {Kind::kCupsQueue, "forms.pdf"}},
      {"ipp://host/forms.pdf", "/", {Kind::kIppPrinter, "ipp://host/forms.pdf"}},
      {"forms.pdf", "/dev", {Kind::kPdfFile, "forms.pdf"}},
      {"cups:", "/dev", {Kind::kCupsDefault, ""}},
  };
  expect_each(cases);
}

// How each kind names itself in the cause lines, the same on kirjuri's side
// and in its print module.
TEST(Destination, EachKindNamesItselfInTheCauseLines) {
  const struct {
    Destination destination;
    const char* label;
  } cases[] = {
      {{Kind::kUnset, ""}, "printer"},
      {{Kind::kCommand, "lpr -P forms"}, "printer |lpr -P forms"},
      {{Kind::kCommand, ""}, "printer |"},
      {{Kind::kCupsQueue, "forms"}, "printer cups:forms"},
      {{Kind::kCupsDefault, ""}, "printer cups"},
      {{Kind::kIppPrinter, "ipps://10.0.0.5:631/ipp/print"}, "printer ipps://10.0.0.5:631/ipp/print"},
      {{Kind::kPdfFile, "forms.pdf"}, "printer forms.pdf"},
      {{Kind::kDevice, "/dev/usb/lp0"}, "printer /dev/usb/lp0"},
      {{Kind::kFile, "forms.prn"}, "printer forms.prn"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.destination.label(), c.label) << c.destination.target;
  // Of a setting as written.
  EXPECT_EQ(parse_destination("cups:forms", "/").label(), "printer cups:forms");
  EXPECT_EQ(parse_destination("cups:", "/").label(), "printer cups");
  EXPECT_EQ(parse_destination("|lpr", "/").label(), "printer |lpr");
}

}  // namespace
