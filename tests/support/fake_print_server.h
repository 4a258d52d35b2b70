// A print server of the tests' own behind the print server sink's IPP side
// (kirjuri/print_module/ipp_side.h), so that the sink is driven without a
// scheduler: one destination (a CUPS queue, or a printer spoken to
// directly) with its jobs, a printer that prints them one at a time, the
// events of a subscription, the printer behind a raw queue, and the faults
// a test asks for.
//
// The printer moves on at every request the sink makes of the destination
// (a job prints for `print_requests` of them), not as time goes, so that a
// run goes the same way however loaded the machine is.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kirjuri/print_module/ipp_side.h"

namespace testing_support {

class FakePrintServer : public kirjuri::IppSides {
 public:
  struct Job {
    int id = 0;
    std::string name;
    std::string document;   // the bytes it was sent with
    bool sent_held = false;  // job-hold-until=indefinite
    int state = 0;
    std::vector<std::string> reasons;
    std::string message;
    long long started = 0;  // time-at-processing, 0: not yet
    int printed_for = 0;    // requests since it started printing
    int cancels = 0;        // Cancel-Job requests that reached it
    int held_back = 0;      // steps it waits before it may print again
  };

  // ---- what the destination is ----
  std::string make_and_model = "Local Raw Printer";
  std::vector<std::string> formats = {"application/octet-stream"};  // document-format-supported
  std::string device_uri;   // of a CUPS queue; empty: none told
  bool offers_events = true;
  int printer_state = 3;    // idle while it prints nothing of ours
  std::vector<std::string> printer_reasons = {"none"};
  bool accepting = true;
  // How many requests a job prints for once it has started.
  int print_requests = 3;
  // What the printer behind a raw queue (at device_uri's host) takes; none:
  // it does not answer.
  std::optional<std::vector<std::string>> behind_formats;

  // ---- faults ----
  bool reachable = true;  // while false every connect is refused
  // The next requests of these operations (one each, in turn) never reach
  // the server: the connection fails under them.
  std::vector<int> lose;
  // A test's own turn after each request the destination answered.
  std::function<void(FakePrintServer&, int operation)> after;

  // ---- what happened ----
  std::vector<Job> jobs;
  // "sent 1", "sent 2 held", "printing 1", "done 1", "released 2",
  // "cancelled 2", "lost Cancel-Job" ..., in order.
  std::vector<std::string> log;

  Job& job(int id);
  // The printer finishes the job it prints at its next step.
  void finish_printing();
  // The job printing now, put back in the queue by the server: it waits
  // again (`reasons` its job-state-reasons, as a restarted scheduler gives
  // them), or (`again_at_once`) prints again from a new start.
  void put_back(int id, std::vector<std::string> reasons, bool again_at_once = false);
  // The most of the run's jobs that were ever free to print (not held) and
  // unfinished at once.
  int most_free() const { return most_free_; }
  // Requests of operation `op` that reached the destination.
  int asked(int op) const;

  std::unique_ptr<kirjuri::IppSide> side(const kit::BreakLook* brk, kit::StopLook* stop) override;

 private:
  friend class FakeSide;
  // The server's answer to `request`.
  kirjuri::Ipp answer(ipp_t* request, int data_fd);
  kirjuri::Ipp answer_behind(ipp_t* request);
  // The printer's step before each answer.
  void step();
  void add_event(const Job& job, const char* text);
  void count_free();

  struct Event {
    int sequence = 0;
    int job = 0;
    int state = 0;
    std::vector<std::string> reasons;
    std::string text;
  };

  int next_id_ = 1;
  long long clock_ = 1000;        // time-at-processing
  std::vector<Event> events_;
  std::vector<int> operations_;   // of every request that reached the destination
  int most_free_ = 0;
};

}  // namespace testing_support
