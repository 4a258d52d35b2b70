// The generation loop of laskuri without its output: for each reference the
// check digit, then the successor of the base text, over a whole run of
// 32000 references. Reported per reference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <new>
#include <cstdint>
#include <string>

#include "kit/payments/reference.h"
#include "kit/model/numbers.h"

// Every allocation of the process is counted, so the run can report how
// many it makes per reference (none, at any length of the base).
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// GCC sees free() in a replaced operator delete as a mismatch; it is the
// pair of the malloc() above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kRun = 32000;

void generation_run(benchmark::State& state, const char* first) {
  std::string base;
  std::string next;
  std::string reference;
  long allocations = 0;
  for (auto _ : state) {
    base = first;
    const long before = g_allocations.load();
    for (int k = 0; k < kRun; ++k) {
      kit::check_digit(base, reference);
      benchmark::DoNotOptimize(reference.data());
      kit::successor(base, next);
      base.swap(next);
    }
    allocations += g_allocations.load() - before;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRun);
  state.counters["allocations_per_reference"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kRun);
  state.counters["ns_per_reference"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRun,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Whole numbers below ten million: the run of the typical use.
BENCHMARK_CAPTURE(generation_run, whole, "1000")->Unit(benchmark::kMicrosecond);
// Whole numbers of the length of real invoice references.
BENCHMARK_CAPTURE(generation_run, whole_19_digits, "1234567890123456789")
    ->Unit(benchmark::kMicrosecond);
// Fractions, 0.5 to 31999.5, step in single precision through the lenient
// conversion and the number text.
BENCHMARK_CAPTURE(generation_run, fraction, "0.5")->Unit(benchmark::kMicrosecond);

// The limit beside the run above: the same rule as a plain loop over a
// 64-bit whole number, its digits into a fixed buffer with the check digit
// behind them: no text of a base, no scan, no allocation.
void plain_loop(benchmark::State& state, std::uint64_t first) {
  char reference[24];
  for (auto _ : state) {
    std::uint64_t base = first;
    for (int k = 0; k < kRun; ++k) {
      char* end = std::to_chars(reference, reference + 20, base).ptr;
      static constexpr unsigned kWeights[3] = {7, 3, 1};
      unsigned sum = 0;
      for (char* p = end; p != reference; --p) sum += (p[-1] - '0') * kWeights[(end - p) % 3];
      *end = static_cast<char>('0' + (10 - sum % 10) % 10);
      benchmark::DoNotOptimize(reference);
      ++base;
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_reference"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRun,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(plain_loop, whole, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plain_loop, whole_19_digits, 1234567890123456789)->Unit(benchmark::kMicrosecond);

// The number text alone, on each of its ways to the digits: a fraction of
// the run above, a large whole float (a 128-bit division) and a magnitude
// below 1E-24 (the wide integer).
void number_text_of(benchmark::State& state, float value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string text = kit::number_text(value);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK_CAPTURE(number_text_of, fraction, 31999.5f);
BENCHMARK_CAPTURE(number_text_of, large, 3.0e38f);
BENCHMARK_CAPTURE(number_text_of, tiny, 1.5e-40f);

void check_digit_only(benchmark::State& state) {
  const std::string base = "1234567890123456789";
  std::string reference;
  for (auto _ : state) {
    kit::check_digit(base, reference);
    benchmark::DoNotOptimize(reference.data());
  }
}
BENCHMARK(check_digit_only);

}  // namespace

BENCHMARK_MAIN();
