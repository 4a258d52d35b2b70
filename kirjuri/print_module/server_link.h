// The print server sink's link to its destination: where it is (the
// server, the printer's URI and the HTTP resource of the requests), the
// IPP side it is spoken to through, and the form every request shares.
// The parts of the sink (pacing.h, job_events.h, taking_back.h) make their
// requests here; during a run they ask them through the sink (RunAsks),
// which turns a request that got no answer into the run's failure.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "kirjuri/pages/form_types.h"
#include "kirjuri/print_module/ipp_side.h"
#include "kirjuri/print_module/print_capabilities.h"
#include "kirjuri/printer/destination.h"

namespace kirjuri {

class ServerLink {
 public:
  // A CUPS queue, the CUPS default or an IPP printer.
  ServerLink(const Destination& destination, std::unique_ptr<IppSide> side);

  Destination::Kind kind() const { return kind_; }
  // A printer spoken to directly (ipp://, ipps://), not a CUPS queue.
  bool direct() const { return kind_ == Destination::Kind::kIppPrinter; }
  // The queue, or the printer's URI.
  const std::string& name() const { return name_; }

  // Where the side connects, from the setting; false when the setting is
  // no printer's address.
  bool locate();
  const IppServer& server() const { return server_; }
  // The queue `name` (the CUPS default's, once it is known; empty: the
  // setting's) as the requests' printer; false when there is no queue name.
  bool resolve_queue(const std::string& name = {});

  // Connected already, or connects within `patience` (IppSide::connect).
  IppSide::Connection connect(std::chrono::milliseconds patience) { return side_->connect(server_, patience); }
  // `request` (taken over) asked of the destination (IppSide::ask).
  IppSide::Answer ask(ipp_t* request, std::chrono::milliseconds patience, int data_fd = -1) {
    return side_->ask(request, resource_, data_fd, patience);
  }
  IppSide& side() { return *side_; }
  void close() { side_->close(); }

  // A request of operation `op` to the printer, from our user.
  ipp_t* request(int op) const;
  // Print-Job of a form under the job name `name`, held or not, the way
  // `way` says; a page goes with its own size, `paper`, as the media.
  ipp_t* print_job(const std::string& name, bool held, const PrintWay& way, const PaperSize& paper) const;
  // Get-Job-Attributes of job `id`: its state, reasons, message and start.
  ipp_t* job_request(int id) const;
  // Get-Printer-Attributes of what the printer is, takes and offers, and
  // its state, as the open and every look during a run read them.
  ipp_t* printer_request() const;
  // Get-Printer-Attributes of the printer's state, reasons and message.
  ipp_t* printer_state_request() const;

 private:
  Destination::Kind kind_;
  std::string name_;
  std::unique_ptr<IppSide> side_;
  IppServer server_;
  std::string uri_;       // printer-uri of the requests
  std::string resource_;  // the HTTP resource they go to
};

// What the parts of the print server's sink ask of it while a run goes on.
class RunAsks {
 public:
  // A request answered, or the run's failure thrown (the run stops and its
  // jobs are taken back); `what` names it in the cause line. An answer of
  // status `passing` (not found, busy, not possible) is none (null), not a
  // failure. `data_fd`: the document that goes with it.
  virtual Ipp ask(ipp_t* request, const std::string& what, int passing = 0, int data_fd = -1) = 0;
  // The jobs, the events and the printer once: a failure that follows, or
  // a stall beyond the limit, is thrown. A held job whose turn has come is
  // released.
  virtual void look() = 0;
  // A nap that a break or the user's stop cuts short, thrown.
  virtual void nap(std::chrono::milliseconds nap) = 0;

 protected:
  ~RunAsks() = default;
};

}  // namespace kirjuri
