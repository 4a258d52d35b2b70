// The map of kirjuri's printer setting (the KIRJURI_PRINTER environment
// variable): what kind of destination a setting names. The first rule that
// fits decides, in this order:
//
//   unset or empty          the default: the first printer device there is,
//                           else the CUPS default destination
//   |command                a command, each form a job on its stdin
//   cups:QUEUE              a CUPS queue
//   cups:                   the CUPS default destination
//   ipp://..., ipps://...   an IPP printer
//   NAME.pdf (any case)     a PDF file, one exact page per form
//   a path under /dev/      a device (a missing one is a printer that is off)
//   any other path          a file, appended to like paper (made when missing)
//
// The map is pure: it opens, looks up and checks nothing. What a path is (a
// device, a FIFO, a file) decides itself when it is opened. A destination
// names itself in the cause lines (label()), on kirjuri's side and in its
// print module alike.
#pragma once

#include <string>
#include <string_view>

namespace kirjuri {

struct Destination {
  // The one kind of a destination, on both sides of the print module.
  enum class Kind : int { kUnset, kCommand, kCupsQueue, kCupsDefault, kIppPrinter, kPdfFile, kDevice, kFile };
  Kind kind = Kind::kUnset;
  // The command, the queue, the printer's URI or the path, as the setting
  // has it; empty for the unset setting and the CUPS default.
  std::string target;

  // How the cause lines name it: "printer /dev/usb/lp0", "printer |lpr",
  // "printer cups:forms", "printer cups" (the CUPS default, before its
  // queue is known), "printer ipp://...", "printer forms.pdf"; "printer"
  // alone for the unset setting.
  std::string label() const;

  bool operator==(const Destination&) const = default;
};

// The destination `setting` names (null: unset). `working_directory` is
// where a relative path starts, to tell a path under /dev/.
Destination parse_destination(const char* setting, std::string_view working_directory);

}  // namespace kirjuri
