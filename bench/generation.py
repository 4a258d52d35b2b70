#!/usr/bin/env python3
"""The generation loop's rows: build/generation_bench (Google Benchmark,
the generation_run cases, --repeat repetitions of MIN_TIME seconds, the
median) beside the same rule in plain Python (bench/reference_rule.py, the
median of as many runs), nanoseconds per reference; and the 19-digit run
against the plain_loop case, the same rule as a plain C++ loop over a 64-bit
number, as a ratio. The machine as the benchmark library reports it
goes into the rows' notes. Prints the rows of the table; --rows FILE writes
them."""

import json
import os
import subprocess
import tempfile

import reference_rule
from table import median, row, run_driver

MIN_TIME = 0.2  # seconds of each repetition

# Run name: the figure, its target.
RUNS = {
    "whole": ("generation loop: whole bases from 1000", ("<", 100)),
    "whole_19_digits": ("generation loop: 19-digit bases from 1234567890123456789", ("<", 100)),
    "fraction": ("generation loop: fractional bases from 0.5", ("<", 150)),
}


def cpp_timings(program, repeat):
    """{run name: ns per reference of each repetition} and the benchmark's
    context. The repetitions of the cases are interleaved, so that a burst
    of load on the machine spreads over all of them."""
    with tempfile.TemporaryDirectory() as directory:
        out = os.path.join(directory, "cpp.json")
        subprocess.run([program, "--benchmark_filter=generation_run/|plain_loop/",
                        "--benchmark_repetitions=%d" % repeat, "--benchmark_min_time=%g" % MIN_TIME,
                        "--benchmark_enable_random_interleaving=true",
                        "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open(out) as f:
            report = json.load(f)
    figures = {}
    for b in report["benchmarks"]:
        if b["run_type"] == "iteration":
            case, name = b["run_name"].split("/")[:2]
            key = name if case == "generation_run" else "plain_" + name
            figures.setdefault(key, []).append(b["ns_per_reference"] * 1e9)
    return figures, report["context"]


def measure(program, repeat):
    cpp, context = cpp_timings(program, repeat)
    python = reference_rule.timings(repeat)
    rows = [row("laskuri", figure, median(cpp[name]), "ns/ref", target, python[name],
                "the same rule in plain Python",
                "median of %d (%.0f to %.0f)" % (repeat, min(cpp[name]), max(cpp[name])), digits=0)
            for name, (figure, target) in RUNS.items()]
    plain = median(cpp["plain_whole_19_digits"])
    ratio = median(cpp["whole_19_digits"]) / plain
    rows.append(row("laskuri", "generation loop, 19-digit bases, against a plain C++ loop",
                    ratio, "x", ("<=", 1.5), 1.0,
                    "the same rule over a 64-bit number into a fixed buffer (%.0f ns/ref)" % plain,
                    "ratio of the medians of %d" % repeat, digits=2))
    machine = "Machine as the benchmark library reports it: %d CPUs at %d MHz." % (
        context["num_cpus"], context["mhz_per_cpu"])
    return rows, [machine]


if __name__ == "__main__":
    run_driver(__doc__, "build/generation_bench", 9, measure)
