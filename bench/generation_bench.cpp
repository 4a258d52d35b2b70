// The generation loop of laskuri without its output: for each reference the
// check digit, then the successor of the base text, over a whole run of
// 32000 references. Reported per reference.
#include <benchmark/benchmark.h>

#include <string>

#include "generator/reference.h"
#include "kit/model/numbers.h"

namespace {

constexpr int kRun = 32000;

void generation_run(benchmark::State& state, const char* first) {
  std::string base;
  std::string reference;
  for (auto _ : state) {
    base = first;
    for (int k = 0; k < kRun; ++k) {
      laskuri::check_digit(base, reference);
      benchmark::DoNotOptimize(reference.data());
      base = laskuri::successor(base);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRun);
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
    laskuri::check_digit(base, reference);
    benchmark::DoNotOptimize(reference.data());
  }
}
BENCHMARK(check_digit_only);

}  // namespace

BENCHMARK_MAIN();
