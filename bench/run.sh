#!/usr/bin/env bash
# Builds the programs and the benchmarks (scripts/build), then measures every
# figure beside its baseline in the same run and prints them as one table
# (Markdown) with their targets. The drivers, in the order of the table:
#   bench/generation.py    the generation loop in C++ (Google Benchmark) and
#                          the same rule in plain Python
#   bench/file_run.py      a 32000-reference file run of laskuri in a
#                          pseudo-terminal, beside Python writing the same lines
#   bench/screen_run.py    a 32000-reference screen run of laskuri in a
#                          pseudo-terminal, beside `seq 32000`
#   bench/script_run.py    laskuri --run of 10^7 references to a file and to a
#                          pipe, and --rf, beside `seq` and a Python writer
#   bench/paid_run.py      laskuri --paid: 10^6 references against 10^6 payments
#                          in reference payment files, beside the same join in
#                          awk; a camt.054 of 10^5 transactions, beside
#                          `xmllint --stream`
#   bench/startup_idle.py  laskuri's start-up to its first question and 5 s
#                          idle there, beside `less`; then the same for
#                          kirjuri at its form menu
#   bench/print_run.py     kirjuri's continuous run of 10000 forms to a file
#                          printer in a pseudo-terminal, beside the printer
#                          path alone (build/printer_bench) and `seq 10000`
#   bench/printer_run.py   the printer path alone, beside cat and dd
#   bench/search_run.py    kirjuri's continue-from search in a 32000-line
#                          list file, beside grep
#   bench/print_server_run.py  the cups:QUEUE sink on a cupsd of its own: forms
#                          through a raw queue, beside |lp per form and one lp
#                          job; the forms out after a stop (needs root)
#   bench/pages_run.py     kirjuri's continuous run of 10000 forms to a PDF
#                          file, the PDF and the 300 dpi PWG raster pages
#                          alone, beside the raw run and pdftoppm
# Each also runs alone and prints its own rows. Another driver joins the
# table as one more line in DRIVERS.
# Usage: bash bench/run.sh [--no-screen]
#   --no-screen  the generation loop only: nothing runs in a pseudo-terminal
set -euo pipefail
cd "$(dirname "$0")/.."
screen=1
case "${1:-}" in
  "") ;;
  --no-screen) screen=0 ;;
  *) echo "usage: bash bench/run.sh [--no-screen]" >&2; exit 2 ;;
esac
scripts/build >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

DRIVERS=("generation.py build/generation_bench" "script_run.py build/laskuri" "paid_run.py build/laskuri")
if ((screen)); then
  DRIVERS+=("file_run.py build/laskuri" "screen_run.py build/laskuri" "startup_idle.py build/laskuri"
            "startup_idle.py build/kirjuri" "print_run.py build/kirjuri"
            "printer_run.py build/printer_bench" "search_run.py build/kirjuri"
            "print_server_run.py build/printer_probe"
            "pages_run.py build/kirjuri")
fi
files=()
for driver in "${DRIVERS[@]}"; do
  read -r script program <<<"$driver"
  files+=("$out/${#files[@]}.json")
  python3 "bench/$script" "$program" --rows "${files[-1]}" >/dev/null
done
python3 bench/table.py "${files[@]}"
echo "nproc: $(nproc); kernel: $(uname -sr); $(date -u '+%Y-%m-%d %H:%M UTC')."
