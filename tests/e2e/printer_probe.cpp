// The printer sink of a setting, driven without a terminal, for the print
// server tests (print_server_e2e.py): it writes forms "FORM n" padded to
// FORM_SIZE bytes and says on stdout what happened, one line each:
//
//   printer_probe SETTING STALL_MS COUNT [cancel-after N] [break-after MS]
//
//   sent N SECONDS        form N went to the sink, SECONDS after the start
//   failure N SECONDS     the sink failed with N (then "cause ..." lines)
//   broken SECONDS        a wait ended on the break
//   cancelled             cancel() after form N, then the end
//   closed                all forms went and the sink was closed
//
// The exit status is 0 whatever the sink did.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kirjuri/print_module/linked_sinks.h"
#include "kirjuri/destinations/sink_factory.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kFormSize = 2000;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string form(int n) {
  std::string s = "FORM " + std::to_string(n) + "\r\n";
  s.resize(kFormSize - 2, '.');
  return s + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: printer_probe SETTING STALL_MS COUNT [cancel-after N] [break-after MS]\n");
    return 2;
  }
  const std::chrono::milliseconds stall(std::atoi(argv[2]));
  const int count = std::atoi(argv[3]);
  int cancel_after = -1, break_after = -1;
  for (int i = 4; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "cancel-after") cancel_after = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "break-after") break_after = std::atoi(argv[i + 1]);
  }
  kit::BreakFlag brk;
  kit::FailureCauses causes;
  const kirjuri::SinkContext context{.brk = &brk, .causes = &causes, .libraries = &kirjuri::linked_library_sinks()};
  const auto printer = kirjuri::printer_sink(argv[1], context, kirjuri::PrinterLimits{stall, stall});
  std::thread breaker;
  if (break_after >= 0)
    breaker = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(break_after));
      brk.raise(kit::BreakKind::kSignal, 15);
    });
  const Clock::time_point start = Clock::now();
  try {
    printer->open();
    for (int n = 1; n <= count; ++n) {
      printer->write(form(n));
      std::printf("sent %d %.3f\n", n, since(start));
      std::fflush(stdout);
      if (n == cancel_after) {
        printer->cancel();
        std::printf("cancelled\n");
        break;
      }
    }
    if (cancel_after < 0) {
      printer->close();
      std::printf("closed\n");
    }
  } catch (const kit::Failure& f) {
    std::printf("failure %d %.3f\n", f.number, since(start));
  } catch (const kit::BreakOutcome&) {
    std::printf("broken %.3f\n", since(start));
  }
  for (const std::string& cause : causes.lines()) std::printf("cause %s\n", cause.c_str());
  std::fflush(stdout);
  if (breaker.joinable()) breaker.join();
  return 0;
}
