#!/usr/bin/env bash
# Builds the programs and the benchmarks (scripts/build), then measures:
#   1. the generation loop of a 32000-reference run in C++ (Google Benchmark)
#      and the same rule in plain Python, with the ratio;
#   2. a 32000-reference screen run of build/laskuri in a pseudo-terminal,
#      next to `seq 32000` in the same kind of pseudo-terminal;
#   3. a 32000-reference file run of build/laskuri, with its write() calls
#      to the file counted under strace;
#   4. kirjuri's printer path: 10000 forms through the form page output, the
#      printer channel and the file sink, its write() calls counted, with
#      cat and dd writing the same bytes beside it.
# Usage: bash bench/run.sh [--no-screen]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

build/generation_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/cpp.json" --benchmark_out_format=json >/dev/null 2>"$out/cpp.log" \
  || { cat "$out/cpp.log" >&2; exit 1; }
python3 bench/reference_rule.py --json "$out/python.json" >/dev/null

python3 - "$out/cpp.json" "$out/python.json" <<'PY'
import json, sys
cpp = json.load(open(sys.argv[1]))
python = json.load(open(sys.argv[2]))
print("Generation loop, 32000 references (median of 5; check digit + successor):")
print("  %-18s %14s %14s %8s" % ("run", "C++ ns/ref", "Python ns/ref", "ratio"))
for b in cpp["benchmarks"]:
    if b.get("aggregate_name") != "median" or not b["name"].startswith("generation_run/"):
        continue
    name = b["name"].split("/")[1].rsplit("_median", 1)[0]
    ns = b["ns_per_reference"] * 1e9
    py = python.get(name)
    print("  %-18s %14.1f %14.0f %7.0fx" % (name, ns, py, py / ns) if py else
          "  %-18s %14.1f" % (name, ns))
print("  (machine: %d CPUs at %d MHz)" % (cpp["context"]["num_cpus"], cpp["context"]["mhz_per_cpu"]))
PY

if [[ "${1:-}" != "--no-screen" ]]; then
  echo "Screen run in an 80x25 pseudo-terminal (median of 3):"
  python3 bench/screen_run.py build/laskuri | sed 's/^/  /'
  echo "File run (median of 5):"
  python3 bench/file_run.py build/laskuri | sed 's/^/  /'
fi

echo "Printer path, 10000 forms to a file printer:"
python3 bench/printer_run.py build/printer_bench | sed 's/^/  /'
