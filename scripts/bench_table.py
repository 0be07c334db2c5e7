#!/usr/bin/env python3
"""The table at the end of scripts/bench.sh: project time / peer time for every
pair listed in the pairs file, read from the benchmarks' JSON output files in
the results folder: <executable>.json, or one <executable>.<round>.json per
round of the run.

The verdict of a pair is the median of its per-round ratios: in each round
where both sides ran, project time / peer time (each side's median in that
round), so a slow stretch of the machine that falls on one round weighs on
both sides alike. The range of those ratios is printed beside it. Each side's
time is also shown as the median of all its repetitions (real time for
benchmarks measured on the wall clock, CPU time otherwise), with their ratio
("ratio of medians") and the coefficient of variation of the repetitions
(standard deviation / mean).

A pair may instead compare a counter the two sides report (a fifth field,
COUNTER or COUNTER:FLOOR): its ratio in a round is project / max(peer,
FLOOR / target), so the target holds when the project's value is within
target times the peer's or FLOOR, whichever is larger (e.g. a longest wait
within 1.5 times the peer's or 100 ms).

usage: bench_table.py PAIRS_FILE RESULTS_FOLDER
"""

import json
import os
import re
import statistics
import sys

# Run options Google Benchmark appends to a name; the pairs file leaves them out.
OPTION = re.compile(r"^(iterations|repeats|min_time|min_warmup_time):|^(real_time|manual_time|process_time)$")
ROUND = re.compile(r"\.(\d+)$")  # <executable>.<round>
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def plain_name(run_name):
    return "/".join(p for p in run_name.split("/") if not OPTION.match(p))


class Side:
    """The repetitions of one benchmark in one run."""

    def __init__(self):
        self.times = []  # ns, one per repetition
        self.by_round = {}  # round -> [ns], the repetitions of that round
        self.entries_by_round = {}  # round -> [the repetitions' entries], for their counters
        self.median = None  # from aggregates when no repetition was written
        self.cv = None
        self.error = None

    def add(self, entry, round_no=0):
        if entry.get("error_occurred"):
            self.error = entry.get("error_message") or "error"
            return
        wall = "/real_time" in entry.get("run_name", "") or "/manual_time" in entry.get(
            "run_name", ""
        )
        unit = TO_NS.get(entry.get("time_unit", "ns"), 1.0)
        value = entry["real_time" if wall else "cpu_time"] * unit
        kind = entry.get("run_type", "iteration")
        if kind == "iteration":
            self.times.append(value)
            self.by_round.setdefault(round_no, []).append(value)
            self.entries_by_round.setdefault(round_no, []).append(entry)
        elif entry.get("aggregate_name") == "median":
            self.median = value
        elif entry.get("aggregate_name") == "cv":
            # The cv aggregate is a fraction, written in the time fields.
            self.cv = entry["real_time" if wall else "cpu_time"]

    def result(self):
        """(median ns, cv) or None."""
        if self.times:
            mean = statistics.fmean(self.times)
            cv = statistics.stdev(self.times) / mean if len(self.times) > 1 and mean else 0.0
            return statistics.median(self.times), cv
        if self.median is not None:
            return self.median, self.cv
        return None


def load(folder):
    """{bench: {plain name: Side}}, and the context of the first file read."""
    runs, context = {}, None
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".json"):
            continue
        stem = file[: -len(".json")]
        match = ROUND.search(stem)
        round_no = int(match.group(1)) if match else 0
        bench = ROUND.sub("", stem)
        try:
            with open(os.path.join(folder, file), encoding="utf-8") as f:
                doc = json.load(f)
        except (OSError, ValueError) as e:
            print(f"bench_table: {file} unreadable ({e})", file=sys.stderr)
            continue
        # The context of the bench that started first (dates are ISO 8601).
        here = doc.get("context") or {}
        if context is None or here.get("date", "") < context.get("date", ""):
            context = here
        sides = runs.setdefault(bench, {})
        for entry in doc.get("benchmarks", []):
            name = plain_name(entry.get("run_name", entry.get("name", "")))
            sides.setdefault(name, Side()).add(entry, round_no)
    return runs, context


def round_ratios(a, b):
    """Project / peer in each round both sides have a repetition in."""
    ratios = []
    for round_no in sorted(set(a.by_round) & set(b.by_round)):
        peer = statistics.median(b.by_round[round_no])
        if peer > 0:
            ratios.append(statistics.median(a.by_round[round_no]) / peer)
    return ratios


def counter_values(side, counter):
    """{round: [the counter's values]} of a side's repetitions that report it."""
    values = {}
    for round_no, entries in side.entries_by_round.items():
        found = [float(e[counter]) for e in entries if isinstance(e.get(counter), (int, float))]
        if found:
            values[round_no] = found
    return values


def counter_ratios(a, b, counter, least):
    """Project / max(peer, least) of the counter in each round both sides report it,
    and the medians of all the values of each side."""
    va, vb = counter_values(a, counter), counter_values(b, counter)
    ratios = []
    for round_no in sorted(set(va) & set(vb)):
        peer = max(statistics.median(vb[round_no]), least)
        if peer > 0:
            ratios.append(statistics.median(va[round_no]) / peer)
    all_a = [v for vs in va.values() for v in vs]
    all_b = [v for vs in vb.values() for v in vs]
    medians = (statistics.median(all_a) if all_a else None, statistics.median(all_b) if all_b else None)
    return ratios, medians


def read_pairs(path):
    pairs = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) not in (4, 5):
                print(f"bench_table: {path}:{number}: expected 4 or 5 fields", file=sys.stderr)
                continue
            bench, project, peer, target = words[:4]
            counter = None
            if len(words) == 5:
                name, _, floor = words[4].partition(":")
                counter = (name, float(floor) if floor else 0.0)
            bench = bench.removesuffix(".cpp")
            pairs.append((bench, project, peer, None if target == "-" else float(target), counter))
    return pairs


def time_text(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def cv_text(cv):
    return "-" if cv is None else f"{cv * 100:.1f}%"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    pairs = read_pairs(argv[1])
    runs, context = load(argv[2])

    header = ("bench", "project", "peer", "project", "peer", "ratio", "range", "of medians", "target", "verdict",
              "CV proj", "CV peer")
    rows, met, missed, absent = [], 0, 0, 0
    paired = set()
    for bench, project, peer, target, counter in pairs:
        sides = runs.get(bench)
        if sides is None:
            continue  # the file was not run (filtered out or failed to build)
        paired.update({(bench, project), (bench, peer)})
        a, b = sides.get(project), sides.get(peer)
        ra, rb = a.result() if a else None, b.result() if b else None
        target_text = "-" if target is None else f"{target:g}"
        if a is None or b is None:
            absent += 1
            continue  # filtered out of this run
        if a.error or b.error or not ra or not rb or rb[0] <= 0:
            rows.append((bench, project, peer, "-", "-", "-", "-", "-", target_text,
                         "ERROR: " + (a.error or b.error or "no time"), "-", "-"))
            missed += target is not None
            continue
        if counter:
            name, floor = counter
            least = floor / target if target else 0.0
            per_round, (ma, mb) = counter_ratios(a, b, name, least)
            if not per_round or ma is None or mb is None:
                rows.append((bench, project, peer + " " + name, "-", "-", "-", "-", "-", target_text,
                             "ERROR: no " + name, "-", "-"))
                missed += target is not None
                continue
            ratio = statistics.median(per_round)
            spread = f"{min(per_round):.2f}-{max(per_round):.2f}" if len(per_round) > 1 else "-"
            verdict = ""
            if target is not None:
                verdict = "ok" if ratio <= target else "MISSED"
                met += ratio <= target
                missed += ratio > target
            floor_text = f" (or {floor:g})" if floor else ""
            rows.append((bench, project, peer + " " + name + floor_text, f"{ma:.3g}", f"{mb:.3g}",
                         f"{ratio:.2f}", spread, f"{ma / max(mb, least):.2f}" if max(mb, least) > 0 else "-",
                         target_text, verdict, "-", "-"))
            continue
        of_medians = ra[0] / rb[0]
        per_round = round_ratios(a, b)
        # Results written without rounds (aggregates only) fall back on the
        # ratio of the two medians.
        ratio = statistics.median(per_round) if per_round else of_medians
        spread = f"{min(per_round):.2f}-{max(per_round):.2f}" if len(per_round) > 1 else "-"
        verdict = ""
        if target is not None:
            verdict = "ok" if ratio <= target else "MISSED"
            met += ratio <= target
            missed += ratio > target
        rows.append((bench, project, peer, time_text(ra[0]), time_text(rb[0]), f"{ratio:.2f}", spread,
                     f"{of_medians:.2f}", target_text, verdict, cv_text(ra[1]), cv_text(rb[1])))

    print()
    print("== project / peer: ratio = median of the per-round ratios (range: lowest-highest round);")
    print("   of medians = median project time / median peer time; CV: coefficient of variation of the repetitions")
    if context:
        load_avg = context.get("load_avg")
        print(f"   {context.get('date', '')}, {context.get('num_cpus', '?')} CPUs at "
              f"{context.get('mhz_per_cpu', '?')} MHz"
              + (f", load average {' '.join(f'{x:.2f}' for x in load_avg)} when the first bench started" if load_avg else ""))
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    right = {3, 4, 5, 6, 7, 8, 10, 11}
    for r in [header] + rows:
        cells = [str(c).rjust(w) if i in right else str(c).ljust(w) for i, (c, w) in enumerate(zip(r, widths))]
        print("  ".join(cells).rstrip())
    print(f"targets: {met} met, {missed} missed"
          + (f"; {absent} pair(s) not in this run" if absent else ""))
    unpaired = sorted(f"{bench}: {name}" for bench, sides in runs.items() for name in sides
                      if (bench, name) not in paired)
    if unpaired:
        print("not in any pair: " + ", ".join(unpaired))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
