// How a print server's destination gets our forms, chosen from what it
// says it takes, as pure functions: raw bytes or pages; the pages as PDF or
// PWG raster, at which resolution; unscaled or not.
//
// A raw destination gets the bytes exactly as a device does: a CUPS queue
// without a driver (its make and model is "Local Raw Printer") or a printer
// that says it takes application/vnd.cups-raw. Any other gets each form as
// one page of the form's own paper: PDF where it takes application/pdf,
// else PWG raster; one that takes neither, or any such destination when
// there is no page maker, cannot be used, and the cause names the formats
// it takes. application/octet-stream means "detect the format", never raw.
#pragma once

#include <string>
#include <vector>

namespace kirjuri {

// How a destination that takes no raw bytes gets its pages.
struct PageFormat {
  enum class Kind { kNone, kPdf, kPwgRaster };
  Kind kind = Kind::kNone;
  int x_dpi = 0, y_dpi = 0;  // of PWG raster
};
struct Resolution {
  int x = 0, y = 0;  // dots an inch
};
// The page format for a printer that takes `formats`
// (document-format-supported), PWG raster at `resolutions`
// (pwg-raster-document-resolution-supported) and of `raster_types`
// (pwg-raster-document-type-supported): PDF where it takes it; else PWG
// raster of 8-bit grey (sgray_8, which every such printer must take; a list
// without it is none) at 300 dpi, or the resolution offered nearest to it
// (the finer of two as near; 300 when none is named); else none.
PageFormat page_format(const std::vector<std::string>& formats, const std::vector<Resolution>& resolutions,
                       const std::vector<std::string>& raster_types);

// What a destination says it is and takes.
struct PrinterTakes {
  bool cups_queue = false;            // a queue of a CUPS server, not a printer spoken to directly
  std::string make_and_model;         // printer-make-and-model
  std::vector<std::string> formats;   // document-format-supported
  std::vector<Resolution> resolutions;
  std::vector<std::string> raster_types;
  std::vector<std::string> scaling;   // print-scaling-supported
};

// The way the forms go.
struct PrintWay {
  PageFormat pages;     // kNone: raw bytes
  std::string format;   // document-format of the jobs
  // The jobs ask for print-scaling=none: a CUPS queue hands every job
  // attribute on to its filters, a printer may refuse one it does not name.
  bool unscaled = false;
  // Not 0: the destination cannot be used (68), for `cause`.
  int failure = 0;
  std::string cause;
};

// `page_maker`: pages can be made at all.
PrintWay print_way(const PrinterTakes& takes, bool page_maker);

// A raw CUPS queue hands our text on as it is; the printer behind it must
// take raw text. Its device is a printer spoken to over IPP (`device_uri`
// ipp:// or ipps://) that takes `formats`: one that names neither raw
// bytes, plain text nor a printer language that prints text as it comes
// (PCL) gets nothing it can print; CUPS reports the job completed all the
// same. The words of the refusal for the queue `queue`, naming what to do;
// empty when the printer takes raw text, or when nothing can be told
// (another kind of device, formats not known).
std::string raw_queue_refusal(const std::string& queue, const std::string& device_uri,
                              const std::vector<std::string>& formats);

}  // namespace kirjuri
