// The pace of a print server's jobs: at most two of the run's forms are
// unfinished at the destination (one printing, one waiting), so before the
// third goes the oldest must have completed; on a CUPS queue each job is
// sent held while another of the run may print, and released once the one
// before it completed, so that the jobs reach the printer one at a time
// and a job still queued never prints by itself after kirjuri lost the
// server. Between two looks at the jobs the sink naps: not before three
// quarters of the last job's time, then short naps that grow, the shorter
// while a held job waits, since the printer waits for that look.
#pragma once

#include <chrono>
#include <cstddef>

#include "kirjuri/print_module/job_ledger.h"
#include "kirjuri/print_module/server_link.h"

namespace kirjuri {

class Pacing {
 public:
  Pacing(ServerLink& link, JobLedger& ledger, RunAsks& run) : link_(link), ledger_(ledger), run_(run) {}

  // A CUPS queue holds our jobs until their turn comes (`hold`); a printer
  // spoken to directly holds nothing and gets its two jobs free.
  void hold_jobs(bool hold) { hold_ = hold; }
  // The next job goes held: it may not print before the one of ours that
  // may print now.
  bool holds_next() const { return hold_ && ledger_.one_released(); }
  // The held job whose turn has come, released.
  void release_next();

  // Before a form goes: waits, looking at the jobs, until fewer than two
  // of the run's forms are unfinished.
  void make_room();
  // At the run's end: waits until each of its forms printed.
  void wait_until_printed();
  // Waits until no job of the run is held: a form sent held is released
  // before the sink's write returns, since nothing else may come to
  // release it (the clerk at the print mode menu), and the printer must
  // not wait for it.
  void wait_until_released();
  // A printer that prints one job at a time said it is busy: the jobs
  // looked at, then a nap, longer at every try (from 0).
  void after_busy(int tries);

  std::size_t unfinished() const;

 private:
  template <class Done>
  void wait_until(Done done);
  void wait_for_room(std::size_t most);

  ServerLink& link_;
  JobLedger& ledger_;
  RunAsks& run_;
  bool hold_ = false;
};

}  // namespace kirjuri
