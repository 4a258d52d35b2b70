#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a
# bounded number of inputs, starting from its seed corpus in fuzz/corpus/.
# Any broken property, sanitizer report or crash fails the run; the input
# that did it is kept in build-fuzz/artifacts/.
#
#   fuzz/run.sh [runs]        (default 20000 inputs per target)
#
# Reproduce one:  build-fuzz/reference_fuzz build-fuzz/artifacts/reference_fuzz-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20000}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (Debian packages clang and libclang-rt-14-dev; see scripts/setup)" >&2
  exit 1
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DWERROR=ON -DFUZZ=ON -DBUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets

# The longest input each target looks at.
declare -A max_len=([lenient_fuzz]=512 [number_text_fuzz]=4 [read_line_fuzz]=1024
                    [reference_fuzz]=60 [key_decoder_fuzz]=256)

rm -rf build-fuzz/artifacts
mkdir -p build-fuzz/artifacts build-fuzz/logs
# The targets run side by side; each one's verdict is read from its log.
names=()
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  seeds=fuzz/corpus/${name%_fuzz}
  work=build-fuzz/corpus/$name
  [ -d "$seeds" ] || { echo "fuzz: $name has no seed corpus $seeds" >&2; exit 1; }
  rm -rf "$work"
  mkdir -p "$work"
  names+=("$name")
  rm -f "build-fuzz/logs/$name.status"
  ( code=0
    "build-fuzz/$name" -runs="$runs" -max_len="${max_len[$name]:-1024}" \
        -artifact_prefix="build-fuzz/artifacts/$name-" -print_final_stats=1 \
        "$work" "$seeds" >"build-fuzz/logs/$name.log" 2>&1 || code=$?
    echo "$code" >"build-fuzz/logs/$name.status" ) &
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
