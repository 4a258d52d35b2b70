// The recovery screen's words beyond its question: the notice that names
// what stopped the run, and the printer side's line.
#include "kirjuri/recovery_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/model/cp437.h"
#include "kit/model/failure.h"

namespace {

using kirjuri::StopOrigin;
using kit::FormOnPrinter;
using kit::FormOutcome;
using kit::StopCause;

// The same failure number gets different words depending on what else is known. With the printer
// as origin, a known cause decides: kDeviceUnavailable reads as a missing server with kServerGone,
// a rejected job with kRefused, and an unreachable printer with kUnknown. A user stop wins over
// both origin and cause, and a list file error reads the same for both numbers tried.
TEST(RecoveryNotice, NamesTheCauseInAFewWords) {
  const struct {
    StopOrigin origin;
    int number;
    StopCause cause;
    const char* words;
  } cases[] = {
      {StopOrigin::kOther, kit::kUserStop, StopCause::kUnknown, "Keskeytetty Esc:llä"},
      // Esc while the printer's wait was held is Esc too.
      {StopOrigin::kPrinter, kit::kUserStop, StopCause::kPrinterSilent, "Keskeytetty Esc:llä"},
      {StopOrigin::kListFile, kit::kFileNotFound, StopCause::kUnknown, "Viitetiedostovirhe"},
      {StopOrigin::kListFile, kit::kDeviceIoError, StopCause::kUnknown, "Viitetiedostovirhe"},
      {StopOrigin::kPrinter, kit::kDeviceFault, StopCause::kQueueStopped, "Tulostusjono pysäytetty"},
      {StopOrigin::kPrinter, kit::kDeviceUnavailable, StopCause::kServerGone, "Tulostuspalvelin poissa"},
      {StopOrigin::kPrinter, kit::kDeviceIoError, StopCause::kCancelledOnServer, "Työ peruttu palvelimella"},
      {StopOrigin::kPrinter, kit::kDeviceTimeout, StopCause::kPrinterSilent, "Tulostin ei vastaa"},
      {StopOrigin::kPrinter, kit::kDeviceUnavailable, StopCause::kRefused, "Tulostin hylkäsi työn"},
      {StopOrigin::kPrinter, kit::kPermissionDenied, StopCause::kNotAllowed, "Ei lupaa tulostimeen"},
      // A device tells only its number.
      {StopOrigin::kPrinter, kit::kOutOfPaper, StopCause::kUnknown, "Paperi on loppu"},
      {StopOrigin::kPrinter, kit::kDeviceTimeout, StopCause::kUnknown, "Tulostin ei vastaa"},
      {StopOrigin::kPrinter, kit::kDeviceFault, StopCause::kUnknown, "Tulostimen vika"},
      {StopOrigin::kPrinter, kit::kDeviceUnavailable, StopCause::kUnknown, "Tulostinta ei tavoiteta"},
      {StopOrigin::kPrinter, kit::kDeviceIoError, StopCause::kUnknown, "Tulostusvirhe"},
      {StopOrigin::kOther, kit::kOverflow, StopCause::kUnknown, "Luku on liian suuri"},
  };
  for (const auto& c : cases) {
    const std::string notice = kirjuri::recovery_notice(c.origin, c.number, c.cause);
    SCOPED_TRACE(c.words);
    // Four blanks, the words, blanks to the notice line's width: the
    // title's own notice is covered.
    EXPECT_EQ(notice.size(), kirjuri::kNoticeWidth);
    // The table's words are UTF-8, while the notice is CP437, where ä and ö take one byte each.
    // Lengths equal screen columns only after this conversion.
    const std::string words = kit::cp437(c.words);
    // "Työ peruttu palvelimella" sits exactly at the limit: 24 bytes in CP437, though 25 in UTF-8.
    // A longer wording for any cause fails here.
    EXPECT_LE(words.size(), 24u);
    // The padding count is unsigned, so it relies on the words fitting in the width less the four
    // blanks; a longer text would wrap it to a huge number.
    EXPECT_EQ(notice, "    " + words + std::string(kirjuri::kNoticeWidth - 4 - words.size(), ' '));
  }
}

// Filled by position, so the order of members in FormOnPrinter matters here.
FormOnPrinter form(std::string reference, FormOutcome outcome) { return {std::move(reference), false, outcome}; }

// An empty last means that no form is confirmed, so this helper cannot build a confirmed form with
// an empty reference. The forms still open or in doubt go in separately from the last confirmed
// one.
kit::PrinterSide side(std::vector<FormOnPrinter> forms, std::string last = "",
                      FormOutcome last_outcome = FormOutcome::kPrinted) {
  kit::PrinterSide s;
  s.confirms = true;
  // Read before the next line moves last away; afterwards its content can no longer be relied on.
  s.any_printed = !last.empty();
  if (s.any_printed) s.last_printed = form(std::move(last), last_outcome);
  s.forms = std::move(forms);
  return s;
}

// While a form may still print or is being taken back, the line says to wait and leaves out the
// confirmed form: with 10045 pending and 10032 confirmed, only 10045 is named. Once nothing is
// pending, the last confirmed form leads and doubtful ones follow as "ehkä".
TEST(PrinterSideLine, WaitUntilNothingMoreCanComeThenTheLastFormConfirmed) {
  using O = FormOutcome;
  const struct {
    const char* what;
    kit::PrinterSide side;
    const char* line;
  } cases[] = {
      {"a form that may still come out", side({form("10045", O::kMayStillPrint)}, "10032"),
       "Odota: lomake 10045 voi vielä tulostua"},
      {"two", side({form("10032", O::kMayStillPrint), form("10045", O::kMayStillPrint)}),
       "Odota: lomakkeet 10032, 10045 voivat vielä tulostua"},
      {"one held, being taken back: it cannot come out, the clerk waits all the same",
       side({form("10045", O::kBeingTakenBack)}, "10032"), "Odota: peruutan lomakkeen 10045 tulostuksen"},
      {"what may come out is told before what is being taken back",
       side({form("10032", O::kMayStillPrint), form("10045", O::kBeingTakenBack)}),
       "Odota: lomake 10032 voi vielä tulostua"},
      {"settled", side({}, "10032"), "Viimeinen tulostunut lomake: 10032"},
      {"settled, the last one printed again", side({form("10032", O::kMayBeTwice)}, "10032", O::kMayBeTwice),
       "Viimeinen tulostunut lomake: 10032, ehkä kahdesti"},
      {"settled, one that may have printed behind it", side({form("10045", O::kMayHavePrinted)}, "10032"),
       "Viimeinen tulostunut lomake: 10032, ehkä myös 10045"},
      {"none confirmed", side({}), "Tulostin ei ole vahvistanut yhtään lomaketta"},
      {"none confirmed, one may have printed", side({form("10003", O::kMayHavePrinted)}),
       "Yhtään lomaketta ei vahvistettu, ehkä tulostui 10003"},
      {"the alignment page", [] {
         // The "x" only makes the helper set any_printed; the expected line shows the alignment
         // page's own word in place of the reference.
         kit::PrinterSide s = side({}, "x");
         s.last_printed.alignment = true;
         return s;
       }(),
       "Viimeinen tulostunut lomake: kohdistussivu"},
      {"an empty line", side({form("", O::kMayStillPrint)}), "Odota: lomake (tyhjä rivi) voi vielä tulostua"},
      {"control characters are shown, not obeyed", side({}, "12\x1b[2J\a"), "Viimeinen tulostunut lomake: 12?[2J?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kirjuri::printer_side_line(c.side), kit::cp437(c.line));
  }
}

// The helper's side({}) has no forms either, yet yields a sentence about nothing being confirmed.
// It sets confirms, which this default-built value does not.
TEST(PrinterSideLine, ADestinationThatConfirmsNothingLeavesTheLineBlank) {
  EXPECT_EQ(kirjuri::printer_side_line(kit::PrinterSide{}), "");
}

TEST(PrinterSideLine, LongReferencesAreCutToFitTheLine) {
  // RF references of 25 characters, and a list line of a thousand.
  const std::string rf = "RF18539007547034123456789";
  const std::string huge(1000, '7');
  // Covers a confirmed form with doubtful ones behind it, the plural waiting line, and a single
  // confirmed form, since each has to share the width differently.
  const kit::PrinterSide sides[] = {
      side({form(rf, FormOutcome::kMayHavePrinted), form(rf, FormOutcome::kMayHavePrinted)}, rf),
      side({form(huge, FormOutcome::kMayStillPrint), form(huge, FormOutcome::kMayStillPrint)}),
      side({}, huge),
  };
  for (const kit::PrinterSide& s : sides) {
    const std::string line = kirjuri::printer_side_line(s);
    EXPECT_LE(line.size(), kirjuri::kPrinterSideWidth) << line;
    // The lower bound catches a cut that drops the references: "Viimeinen tulostunut lomake: "
    // alone is 29 characters, so the label by itself would fail.
    EXPECT_GT(line.size(), 30u) << line;
  }
  // One reference of 25 characters fits whole.
  EXPECT_EQ(kirjuri::printer_side_line(side({}, rf)), kit::cp437("Viimeinen tulostunut lomake: ") + rf);
  // A long one is cut, and says so.
  EXPECT_NE(kirjuri::printer_side_line(side({}, huge)).find("..."), std::string::npos);
}

}  // namespace
