// The print module's interface: the destinations that need the print
// server's and the pages' libraries (libcups, cairo, FreeType, zint and
// what they pull in) live in a shared object of their own, kirjuri-print.so,
// which kirjuri opens with dlopen at the first use of such a destination.
// A device, a file or a command never loads it.
//
// The interface is plain C, so that nothing of either side's C++ runtime
// crosses it: no exception, no std:: object, no virtual call. The module
// carries its own runtime and exports one symbol, kirjuri_print_entry(),
// the table of its calls. Every call catches everything inside and answers
// with a status: 0 done, a failure number (24, 25, 27, 57, 68, 70), or one
// of the two outcomes below. The cause of a failure reaches the host
// through its tell() callback as it happens (a call may tell more than one:
// a job that cannot be taken back, then the failure itself); the host's
// callbacks throw nothing either.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever a table's meaning changes: the host takes only a module
// of its own interface and version.
#define KIRJURI_PRINT_INTERFACE 2

// The statuses besides 0 and the failure numbers.
enum {
  KIRJURI_PRINT_DONE = 0,
  KIRJURI_PRINT_BREAK = -1,     // the break flag stopped a wait
  KIRJURI_PRINT_NO_MEMORY = -2  // an allocation failed
};

// What a module sink prints to: the kinds of destination that need the
// libraries (kirjuri/printer/destination.h).
enum kirjuri_print_kind {
  KIRJURI_PRINT_CUPS_QUEUE = 1,    // cups:QUEUE
  KIRJURI_PRINT_CUPS_DEFAULT = 2,  // cups:
  KIRJURI_PRINT_IPP_PRINTER = 3,   // ipp://..., ipps://...
  KIRJURI_PRINT_PDF_FILE = 4       // NAME.pdf, one page a form
};

// The host's side of a sink: what it stops on and where its causes go.
struct kirjuri_print_host {
  // The program's break flag (a kit::BreakFlag, which is a lock-free word
  // read with no call into either runtime), or null.
  const void* break_flag;
  // Adds a failure's cause, "<subject>: <words>", with its number.
  void (*tell)(void* causes, int number, const char* subject, const char* words);
  void* causes;
  // The device and inode of the list file being printed, which the sink
  // must never be (it fails to open as 70): 1 and the two, or 0 when no
  // list file is open. Asked before every call of the sink.
  int (*list_file)(void* sink, unsigned long long* device, unsigned long long* inode);
  void* sink;
  // The user's stop (Esc in a continuous run), looked at between the
  // slices of a wait as the break flag is: 1 when it is requested. A stop
  // ends the call with the user stop's failure number. Null: none.
  int (*stop_requested)(void* stop);
  void* stop;
};

struct kirjuri_print_setup {
  int kind;            // a kirjuri_print_kind
  const char* target;  // the queue, the printer's URI or the path
  long long stall_ms;   // no progress for this long is the device timeout
  long long job_ms;     // how long a job may take to end
  // The pages: the offset of everything on them, the payee's account
  // (16 digits, empty for none).
  double offset_x_mm;
  double offset_y_mm;
  const char* account;
  struct kirjuri_print_host host;
};

struct kirjuri_print_sink;

// What the printer side knows of a form (kit/model/printer_side.h).
enum kirjuri_print_outcome {
  KIRJURI_PRINT_PRINTED = 0,
  KIRJURI_PRINT_MAY_STILL_PRINT = 1,
  KIRJURI_PRINT_BEING_TAKEN_BACK = 2,
  KIRJURI_PRINT_MAY_HAVE_PRINTED = 3,
  KIRJURI_PRINT_MAY_BE_TWICE = 4
};

struct kirjuri_print_form {
  const char* reference;
  int alignment;
  int outcome;  // a kirjuri_print_outcome
};

// What the printer side knows of a run that stopped. The texts and the
// forms are the module's, valid until the next call of the same sink.
struct kirjuri_print_side {
  int confirms;     // 1: the destination tells which forms printed
  int any_printed;  // 1: last_printed is one
  struct kirjuri_print_form last_printed;
  const struct kirjuri_print_form* forms;
  size_t count;
  int cause;  // why it stopped, as kit::StopCause counts
};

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
  // The form whose bytes come next: its type's number (kirjuri/pages/form_types.h;
  // 0 for none), whether it is the alignment page, its reference.
  int (*next_form)(struct kirjuri_print_sink* sink, int form_type, int alignment, const char* reference);
  int (*open)(struct kirjuri_print_sink* sink);
  int (*write)(struct kirjuri_print_sink* sink, const char* bytes, size_t size);
  int (*close)(struct kirjuri_print_sink* sink);
  // Takes back what has not printed; tells what it could not.
  void (*cancel)(struct kirjuri_print_sink* sink);
  void (*free_sink)(struct kirjuri_print_sink* sink);

  // The print server's default destination into `name` (cut to `size`):
  // 1 when there is one, 0 when there is none or the server cannot be asked
  // within a second.
  int (*server_default)(long long stall_ms, char* name, size_t size);

  // One more try within `budget_ms` at ending what the stopped run left,
  // and what the printer side knows now into `side`; tells what it learnt.
  void (*settle)(struct kirjuri_print_sink* sink, long long budget_ms, struct kirjuri_print_side* side);
};

// The one exported symbol.
const struct kirjuri_print_module* kirjuri_print_entry(void);
typedef const struct kirjuri_print_module* (*kirjuri_print_entry_call)(void);

#ifdef __cplusplus
}
#endif
