// The module side's sinks linked straight into a program, without the
// module's C interface: the tests and the benchmarks that link the print
// server's and the pages' libraries give the factory these.
#pragma once

#include "kirjuri/printer/library_sinks.h"

namespace kirjuri {

// The sinks of print_server_sink.h and pdf_file_sink.h, made here.
LibrarySinks& linked_library_sinks();

}  // namespace kirjuri
