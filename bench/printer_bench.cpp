// The print run's printer path with no terminal: `forms` forms of form type
// 1 (72 lines, the reference on line 30 behind 40 blanks) through the form
// page output, the printer channel and the file sink, then the close-all.
// Prints the bytes and the CPU and wall time it took; bench/printer_run.py
// runs it, counts its write() calls and sets cat and dd beside it, and
// bench/print_run.py sets it beside kirjuri's continuous run.
//
//   printer_bench PAPER [FORMS]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/model/failure.h"
#include "kirjuri/printer/form_channel.h"
#include "kit/model/failure_causes.h"
#include "kirjuri/print_module/linked_sinks.h"
#include "kirjuri/destinations/sink_factory.h"
#include "kirjuri/form_page.h"

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: printer_bench PAPER [FORMS]\n");
    return 2;
  }
  const long forms = argc > 2 ? std::atol(argv[2]) : 10000;
  kit::FailureCauses causes;
  const auto sink = kirjuri::printer_sink(argv[1], {.causes = &causes, .libraries = &kirjuri::linked_library_sinks()});
  kirjuri::FormChannel printer(*sink);
  const std::string line = "30", column = "40";
  // References of one length, so every form has the same size.
  const auto reference_of = [](long i) { return std::to_string(1000000 + i % 9000000); };
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds();
  try {
    for (long i = 0; i < forms; ++i) {
      kirjuri::form_page(printer, reference_of(i), line, column, *kirjuri::form_type(1), kirjuri::FormMode::kNormal);
    }
    printer.close();
  } catch (const kit::Failure& f) {
    for (const std::string& cause : causes.lines()) std::fprintf(stderr, "printer_bench: %s\n", cause.c_str());
    std::fprintf(stderr, "printer_bench: failure %d\n", f.number);
    return 1;
  }
  const double cpu_used = cpu_seconds() - cpu;
  const double wall_used = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::printf("{\"forms\": %ld, \"form_bytes\": %d, \"cpu_seconds\": %.6f, \"wall_seconds\": %.6f}\n",
              forms, static_cast<int>(72 * 2 + 40 + reference_of(0).size()), cpu_used, wall_used);
  return 0;
}
