// The print module's interface, the one header kirjuri's side and its print
// module share: the destinations that need the print server's and the
// pages' libraries (libcups, cairo, FreeType, zint and what they pull in)
// live in a shared object of their own, kirjuri-print.so, which kirjuri
// opens with dlopen at the first use of such a destination. A device, a
// file or a command never loads it.
//
// Nothing of either side's C++ runtime crosses: no exception, no std::
// object, no virtual call, no object read through its memory layout. What
// crosses is plain data (numbers, C strings, the kinds and outcomes as the
// enums both sides take from the same headers) and plain functions. The
// module carries its own runtime and exports one symbol,
// kirjuri_print_entry(), the table of its calls. Every call catches
// everything inside and answers with a status: 0 done, a failure number
// (24, 25, 27, 57, 68, 70, 99), or one of the two outcomes below. The cause
// of a failure reaches the host through its tell() callback as it happens
// (a call may tell more than one: a job that cannot be taken back, then the
// failure itself); the host's callbacks throw nothing either.
//
// Each type that crosses is given here once, with both its ends: how
// kirjuri's side puts it across (to_module) and how the module's side
// takes it (from_host), and the same the other way for what the module
// answers.
#pragma once

#include <stddef.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kirjuri/pages/form_facts.h"
#include "kirjuri/pages/page.h"
#include "kirjuri/printer/destination.h"
#include "kirjuri/printer/printer_sink.h"
#include "kit/model/break.h"
#include "kit/model/failure_causes.h"
#include "kit/model/printer_side.h"
#include "kit/system/file_identity.h"

// Raised whenever a table's meaning changes: the host takes only a module
// of its own interface and version.
#define KIRJURI_PRINT_INTERFACE 3

extern "C" {

// The statuses besides 0 and the failure numbers.
enum {
  KIRJURI_PRINT_DONE = 0,
  KIRJURI_PRINT_BREAK = -1,     // the break flag stopped a wait
  KIRJURI_PRINT_NO_MEMORY = -2  // an allocation failed
};

// The identity of a file, kit::FileIdentity.
struct kirjuri_print_file {
  unsigned long long device;
  unsigned long long inode;
};

// The host's side of a sink: what it stops on and where its causes go.
// Every call throws nothing.
struct kirjuri_print_host {
  // The program's break (kit::BreakLook): 1 when it is raised. Null: none.
  int (*break_raised)(const void* brk);
  const void* brk;
  // The user's stop (Esc in a continuous run, kit::StopLook), looked at
  // between the slices of a wait as the break is: 1 when it is requested.
  // A stop ends the call with the user stop's failure number. Null: none.
  int (*stop_requested)(void* stop);
  void* stop;
  // Adds a failure's cause, "<subject>: <words>", with its number
  // (kit::FailureCauses). Null: the causes go nowhere.
  void (*tell)(void* causes, int number, const char* subject, const char* words);
  void* causes;
  // The list file being printed, which the sink must never be (it fails to
  // open as 70): 1 and its identity, or 0 when no list file is open. Asked
  // before every call of the sink.
  int (*list_file)(void* sink, struct kirjuri_print_file* identity);
  void* sink;
};

// The limits of a sink, PrinterLimits.
struct kirjuri_print_limits {
  long long stall_ms;  // no progress for this long is the device timeout
  long long job_ms;    // how long a job may take to end
};

// The settings of the pages, PageSettings: the offset of everything on
// them, the payee's account (16 digits, empty for none).
struct kirjuri_print_pages {
  double offset_x_mm;
  double offset_y_mm;
  const char* account;
};

struct kirjuri_print_setup {
  kirjuri::Destination::Kind kind;  // a CUPS queue, the CUPS default, an IPP printer or a PDF file
  const char* target;               // the queue, the printer's URI or the path
  struct kirjuri_print_limits limits;
  struct kirjuri_print_pages pages;
  struct kirjuri_print_host host;
};

// What the next form is, FormFacts: its type's number (0 for none; the
// table of kirjuri/pages/form_types.h), whether it is the alignment page,
// its reference.
struct kirjuri_print_facts {
  int form_type;
  int alignment;
  const char* reference;
};

// What the printer side knows of a form, kit::FormOnPrinter.
struct kirjuri_print_form {
  const char* reference;
  int alignment;
  kit::FormOutcome outcome;
};

// What the printer side knows of a run that stopped, kit::PrinterSide. The
// texts and the forms are the module's, valid until the next call of the
// same sink.
struct kirjuri_print_side {
  int confirms;     // 1: the destination tells which forms printed
  int any_printed;  // 1: last_printed is one
  struct kirjuri_print_form last_printed;
  const struct kirjuri_print_form* forms;
  size_t count;
  kit::StopCause cause;  // why it stopped
};

struct kirjuri_print_sink;

struct kirjuri_print_module {
  int interface;        // KIRJURI_PRINT_INTERFACE
  const char* version;  // the program version the module was built with

  // Loads the font of the pages, which is kept for the run: when it cannot
  // be loaded, the line for the user is in `refusal` (cut to `size`) and
  // the status is 68.
  int (*load_pages)(char* refusal, size_t size);
  // A sink of `setup` (its strings are copied), nothing opened yet. A PDF
  // file's sink loads the font now, refused as by load_pages.
  int (*make_sink)(const struct kirjuri_print_setup* setup, struct kirjuri_print_sink** sink,
                   char* refusal, size_t size);
  // The form whose bytes come next.
  int (*next_form)(struct kirjuri_print_sink* sink, const struct kirjuri_print_facts* facts);
  int (*open)(struct kirjuri_print_sink* sink);
  int (*write)(struct kirjuri_print_sink* sink, const char* bytes, size_t size);
  int (*close)(struct kirjuri_print_sink* sink);
  // Takes back what has not printed; tells what it could not.
  void (*cancel)(struct kirjuri_print_sink* sink);
  void (*free_sink)(struct kirjuri_print_sink* sink);

  // The print server's default destination into `name` (cut to `size`):
  // 1 when there is one, 0 when there is none or the server cannot be asked
  // within a second.
  int (*server_default)(char* name, size_t size);

  // One more try within `budget_ms` at ending what the stopped run left,
  // and what the printer side knows now into `side`; tells what it learnt.
  void (*settle)(struct kirjuri_print_sink* sink, long long budget_ms, struct kirjuri_print_side* side);
};

// The one exported symbol.
const struct kirjuri_print_module* kirjuri_print_entry(void);
typedef const struct kirjuri_print_module* (*kirjuri_print_entry_call)(void);

}  // extern "C"

// Both ends of what crosses.
namespace kirjuri::print_interface {

// ---- the limits ----
inline kirjuri_print_limits to_module(const PrinterLimits& limits) {
  return {limits.stall.count(), limits.job.count()};
}
inline PrinterLimits from_host(const kirjuri_print_limits& limits) {
  return {std::chrono::milliseconds(limits.stall_ms), std::chrono::milliseconds(limits.job_ms)};
}

// ---- the page settings (the account borrowed from `settings`) ----
inline kirjuri_print_pages to_module(const PageSettings& settings) {
  return {settings.offset_x_mm, settings.offset_y_mm, settings.account.c_str()};
}
inline PageSettings from_host(const kirjuri_print_pages& pages) {
  return {pages.offset_x_mm, pages.offset_y_mm, pages.account ? pages.account : ""};
}

// ---- a form's facts (the reference borrowed from `facts`) ----
inline kirjuri_print_facts to_module(const FormFacts& facts) {
  return {facts.type.number, facts.alignment ? 1 : 0, facts.reference.c_str()};
}
inline FormFacts from_host(const kirjuri_print_facts& facts) {
  const FormType* type = form_type(facts.form_type);
  return {type ? *type : FormType{}, facts.alignment != 0, facts.reference ? facts.reference : ""};
}

// ---- a file's identity ----
inline int to_module(const std::optional<kit::FileIdentity>& identity, kirjuri_print_file* into) {
  if (!identity) return 0;
  *into = {identity->device, identity->inode};
  return 1;
}
inline std::optional<kit::FileIdentity> from_host(int known, const kirjuri_print_file& identity) {
  if (!known) return std::nullopt;
  return kit::FileIdentity{identity.device, identity.inode};
}

// ---- the break, the user's stop and the causes: the host's calls ----
inline int break_raised(const void* brk) { return static_cast<const kit::BreakLook*>(brk)->raised() ? 1 : 0; }
inline int stop_requested(void* stop) {
  try {
    return static_cast<kit::StopLook*>(stop)->stop_requested() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
inline void tell(void* causes, int number, const char* subject, const char* words) {
  try {
    static_cast<kit::FailureCauses*>(causes)->add(number, subject, words);
  } catch (...) {
  }
}
// The host's calls for a sink of `context`; `list_file` and `sink` ask for
// the list file being printed.
inline kirjuri_print_host to_module(const SinkContext& context, int (*list_file)(void*, kirjuri_print_file*),
                                    void* sink) {
  return {context.brk ? break_raised : nullptr, context.brk,     context.stop ? stop_requested : nullptr,
          context.stop,                          context.causes ? tell : nullptr, context.causes,
          list_file,                             sink};
}

// ... and the module's stand-ins for the break and the stop.
class BreakFromHost final : public kit::BreakLook {
 public:
  explicit BreakFromHost(const kirjuri_print_host& host) : call_(host.break_raised), brk_(host.brk) {}
  bool raised() const noexcept override { return call_(brk_) != 0; }

 private:
  int (*call_)(const void*);
  const void* brk_;
};
class StopFromHost final : public kit::StopLook {
 public:
  explicit StopFromHost(const kirjuri_print_host& host) : call_(host.stop_requested), stop_(host.stop) {}
  bool stop_requested() override { return call_(stop_) != 0; }

 private:
  int (*call_)(void*);
  void* stop_;
};
// A cause the module's sink added, to the host.
inline void to_host(const kirjuri_print_host& host, const kit::FailureCause& cause) {
  if (host.tell) host.tell(host.causes, cause.number, cause.subject.c_str(), cause.words.c_str());
}

// ---- what the printer side knows (the texts and `forms` borrowed) ----
inline kirjuri_print_form to_host(const kit::FormOnPrinter& form) {
  return {form.reference.c_str(), form.alignment ? 1 : 0, form.outcome};
}
inline kirjuri_print_side to_host(const kit::PrinterSide& side, std::vector<kirjuri_print_form>& forms) {
  forms.clear();
  for (const kit::FormOnPrinter& f : side.forms) forms.push_back(to_host(f));
  return {side.confirms ? 1 : 0, side.any_printed ? 1 : 0, to_host(side.last_printed), forms.data(), forms.size(),
          side.cause};
}
inline kit::FormOnPrinter from_module(const kirjuri_print_form& form) {
  return {form.reference ? form.reference : "", form.alignment != 0, form.outcome};
}
inline kit::PrinterSide from_module(const kirjuri_print_side& side) {
  kit::PrinterSide s;
  s.confirms = side.confirms != 0;
  s.any_printed = side.any_printed != 0;
  if (s.any_printed) s.last_printed = from_module(side.last_printed);
  for (std::size_t i = 0; side.forms && i < side.count; ++i) s.forms.push_back(from_module(side.forms[i]));
  s.cause = side.cause;
  return s;
}

}  // namespace kirjuri::print_interface
