#include "kirjuri/print_module/pacing.h"

#include <algorithm>

namespace kirjuri {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The naps between two looks at the jobs: short at first, so that a fast
// printer is not kept waiting, then at a modest rate; while a held job
// waits for the one before it, no longer than kReleaseNap, since the
// printer waits for that look.
constexpr milliseconds kFirstNap{2};
constexpr milliseconds kLongestNap{200};
constexpr milliseconds kReleaseNap{10};
// At most this many of the run's forms are unfinished at the destination.
constexpr std::size_t kUnfinished = 2;

}  // namespace

std::size_t Pacing::unfinished() const { return ledger_.unfinished(Clock::now()).size(); }

void Pacing::release_next() {
  const std::optional<int> id = ledger_.to_release();
  if (!id) return;
  // Released from the moment it is asked: it may print even when the
  // answer is lost.
  ledger_.released(*id, Clock::now());
  ipp_t* request = link_.request(IPP_OP_RELEASE_JOB);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *id);
  // Not possible: it is held no more (released by someone, or never held),
  // and prints all the same; not found: the next look tells its end.
  (void)run_.ask(request, "the release of a job", IPP_STATUS_ERROR_NOT_POSSIBLE);
}

template <class Done>
void Pacing::wait_until(Done done) {
  milliseconds nap = kFirstNap;
  for (;;) {
    const std::size_t before = unfinished();
    run_.look();
    if (done()) return;
    if (unfinished() < before) nap = kFirstNap;
    // The job that prints is not looked at much before it may end, as the
    // last one took; from then on often, as the next waits for that look.
    if (const auto end = ledger_.expected_end()) {
      const auto early = std::chrono::floor<milliseconds>(*end - Clock::now());
      if (early > kFirstNap) {
        run_.nap(std::min(early, kLongestNap));
        nap = kFirstNap;
        continue;
      }
    }
    run_.nap(nap);
    nap = std::min(nap * 2, ledger_.one_held() ? kReleaseNap : kLongestNap);
  }
}

void Pacing::wait_for_room(std::size_t most) {
  wait_until([&] { return unfinished() <= most; });
}

void Pacing::make_room() {
  if (unfinished() >= kUnfinished) wait_for_room(kUnfinished - 1);
}

void Pacing::wait_until_printed() { wait_for_room(0); }

void Pacing::wait_until_released() {
  if (ledger_.one_held()) wait_until([&] { return !ledger_.one_held(); });
}

void Pacing::after_busy(int tries) {
  run_.look();
  milliseconds nap = kFirstNap;
  for (int i = 0; i < tries && nap < kLongestNap; ++i) nap = std::min(nap * 2, kLongestNap);
  run_.nap(nap);
}

}  // namespace kirjuri
