#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs them side by
# side, each for a bounded number of inputs or for a given time, starting
# from its seed corpus in fuzz/corpus/. Any broken property, sanitizer report,
# crash or input that runs longer than the timeout fails the run; the input
# that did it is kept in build-fuzz/artifacts/.
#
#   fuzz/run.sh [runs]           (default 20000 inputs per target, 5000 for
#                                 the slower whole-program targets)
#   fuzz/run.sh --seconds 600    (each target for ten minutes)
#
#   FUZZ_TARGETS="camt054_fuzz reference_payments_fuzz" fuzz/run.sh
#                                (only those targets)
#
# Reproduce one:  build-fuzz/reference_fuzz build-fuzz/artifacts/reference_fuzz-crash-...
# The seeds of the screen and program targets come from fuzz/make_seeds.py.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds= runs=${1:-}
if [ "${1:-}" = "--seconds" ]; then
  [ -n "${2:-}" ] || { echo "fuzz: --seconds needs a number" >&2; exit 2; }
  seconds=$2 runs=
fi
declare -A short_runs=([laskuri_fuzz]=5000 [kirjuri_fuzz]=5000)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (Debian packages clang and libclang-rt-14-dev; see scripts/setup)" >&2
  exit 1
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DWERROR=ON -DFUZZ=ON -DBUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets

# The longest input each target looks at.
declare -A max_len=([lenient_fuzz]=512 [number_text_fuzz]=4 [read_line_fuzz]=1024
                    [reference_fuzz]=60 [key_decoder_fuzz]=256 [screen_fuzz]=1024
                    [laskuri_fuzz]=1024 [kirjuri_fuzz]=2048 [script_fuzz]=512
                    [page_fuzz]=1024 [reference_payments_fuzz]=4096
                    [camt054_fuzz]=8192)
# An input that takes longer than this is a hang.
timeout=30

# The program targets run their dialogues in a scratch directory of their
# own: every path libFuzzer writes to is absolute.
out=$PWD/build-fuzz
rm -rf "$out/artifacts"
mkdir -p "$out/artifacts" "$out/logs"
# The targets run side by side; each one's verdict is read from its log.
names=()
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  seeds=fuzz/corpus/${name%_fuzz}
  work=$out/corpus/$name
  [ -d "$seeds" ] || { echo "fuzz: $name has no seed corpus $seeds" >&2; exit 1; }
  rm -rf "$work"
  mkdir -p "$work"
  names+=("$name")
  rm -f "$out/logs/$name.status"
  if [ -n "$seconds" ]; then
    budget=(-max_total_time="$seconds")
  else
    budget=(-runs="${runs:-${short_runs[$name]:-20000}}")
  fi
  # The output goes through a pipe: a target under a file size limit could
  # not write its report into a log file that is already larger.
  ( set +e
    "$out/$name" "${budget[@]}" -max_len="${max_len[$name]:-1024}" -timeout="$timeout" \
        -artifact_prefix="$out/artifacts/$name-" -print_final_stats=1 \
        "$work" "$PWD/$seeds" 2>&1 | cat >"$out/logs/$name.log"
    echo "${PIPESTATUS[0]}" >"$out/logs/$name.status" ) &
done
wait

status=0
for name in "${names[@]}"; do
  log=build-fuzz/logs/$name.log
  if [ "$(cat "build-fuzz/logs/$name.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz: $name: $(grep -m1 -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs, no fault"
  else
    echo "fuzz: $name FAILED (log $log):" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
