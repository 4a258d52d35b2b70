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
// device, a FIFO, a file) decides itself when it is opened.
#pragma once

#include <string>
#include <string_view>

namespace kirjuri {

struct Destination {
  enum class Kind { kUnset, kCommand, kCupsQueue, kCupsDefault, kIppPrinter, kPdfFile, kDevice, kFile };
  Kind kind = Kind::kUnset;
  // The command, the queue, the printer's URI or the path, as the setting
  // has it; empty for the unset setting and the CUPS default.
  std::string target;

  bool operator==(const Destination&) const = default;
};

// The destination `setting` names (null: unset). `working_directory` is
// where a relative path starts, to tell a path under /dev/.
Destination parse_destination(const char* setting, std::string_view working_directory);

}  // namespace kirjuri
