#!/usr/bin/env python3
"""Merges the JSON files of klopf_bench runs into one table of the project's
figures: each figure's median, its goal, its ratio to its reference, and
whether the goal is met. A figure whose benchmark did not run says why.

    bench_table.py RESULT.json... [--machine]

--machine adds a line about the machine the figures were measured on.
"""
import json
import os
import platform
import re
import statistics
import sys
import time
from dataclasses import dataclass
from typing import Optional

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# How each unit is shown: its symbol and its size in the unit figures carry.
SHOWN_UNITS = {"us": ("µs", 1e-6), "ms": ("ms", 1e-3), "s": ("s", 1.0),
               "%": ("%", 1.0), "MiB": ("MiB", 1.0), "": ("", 1.0)}


@dataclass
class Source:
    """Where a figure comes from: a benchmark's time, or one of its counters."""
    benchmark: str
    counter: Optional[str] = None   # None: the benchmark's real time
    unit: str = ""                  # the counter's unit (a time is in seconds)
    offset: float = 0.0             # added to the counter


@dataclass
class Figure:
    label: str
    source: Source
    unit: str                        # shown in this unit
    goal: Optional[tuple] = None     # ("<=", x) ("<", x) ("==", x) ("~", x, tolerance), x in `unit`
    ratio_goal: Optional[float] = None  # at most this many times the reference
    reference: Optional[tuple] = None   # (name, Source) or (name, value in `unit`)
    exit_code: Optional[int] = None     # how the measured run must have ended
    digits: Optional[int] = None        # decimals shown; None: three figures


def seconds(benchmark):
    return Source(benchmark)


def counter(benchmark, name, unit="", offset=0.0):
    return Source(benchmark, name, unit, offset)


MEMSET = ("memset", seconds("BM_MemsetOfTheSameBytes"))
SOLID_BAR = ("solid bar", seconds("BM_SolidBar"))
PAUSES_MS = 15500.0
BURST_FRAMES = 74
BURST_MS = BURST_FRAMES * 1000.0 / 60

FIGURES = [
    Figure("bar, full screen, solid", seconds("BM_SolidBar"), "us", ratio_goal=1.5, reference=MEMSET),
    Figure("bar, full screen, solid", seconds("BM_SolidBar"), "us", ratio_goal=1.5,
           reference=("SDL_FillRect 8-bit", seconds("BM_SdlFillRectOn8BitSurface"))),
    Figure("bar, full screen, thick slashes", seconds("BM_PatternedBar"), "us", ratio_goal=2.0,
           reference=SOLID_BAR),
    Figure("circle, radius 438", seconds("BM_CircleRadius438"), "us"),
    Figure("outtextxy \"MENÜ\", triplex size 8", seconds("BM_MenuTitleTriplex8"), "us"),
    Figure("menu pass, drawing (headless)", seconds("BM_MenuPass"), "us"),
    Figure("first menu pass with the panel (headless)", seconds("BM_FirstMenuPassWithPanel"), "us"),
    Figure("readout, drawing (headless)", seconds("BM_Readout"), "us"),
    Figure("key event to frame, text mode, p99 (device's clock)",
           counter("BM_WindowKeyToFrameText", "p99_ms", "ms"), "ms", goal=("<", 2.0)),
    Figure("key event to frame, graphics, p99 (device's clock)",
           counter("BM_WindowKeyToFrameGraphics", "p99_ms", "ms"), "ms", goal=("<", 2.0)),
    Figure("CPU while polling for a key", counter("BM_WindowPollingCpu", "cpu_percent", "%"), "%",
           goal=("<", 1.0)),
    Figure("intro's 290 pauses, each timed: short ones", counter("BM_WindowIntroPauses", "short"), "",
           goal=("==", 0)),
    Figure("intro's 290 pauses, each timed: total", counter("BM_WindowIntroPauses", "over_ms_total", "ms",
                                                            offset=PAUSES_MS), "s",
           goal=("<=", 15.531), reference=("15.5 s", 15.5), digits=3),
    Figure("tone change to audio stream, p99", counter("BM_WindowToneToStream", "p99_ms", "ms"), "ms",
           goal=("<=", 10.7)),
    Figure("klopfwerk start-up to first menu frame",
           counter("BM_OnScreenKlopfwerkStartUp", "first_menu_frame_ms", "ms"), "ms", goal=("<", 150.0)),
    Figure("klopfwerk start-up to the whole first screen",
           counter("BM_OnScreenKlopfwerkStartUp", "menu_complete_ms", "ms"), "ms"),
    Figure("tap key event to flash box shown, p50",
           counter("BM_OnScreenKlopfwerkTapToFlash", "p50_ms", "ms"), "ms"),
    Figure("tap key event to flash box shown, p99",
           counter("BM_OnScreenKlopfwerkTapToFlash", "p99_ms", "ms"), "ms", goal=("<", 2.0)),
    Figure("intro animation, wall time in the window", counter("BM_OnScreenKlopfintro", "wall_ms", "ms"), "s",
           reference=("15.5 s of pauses", 15.5), exit_code=0, digits=3),
    Figure("circle burst, frames", counter("BM_OnScreenKlopfintro", "burst_frames"), "",
           goal=("~", BURST_FRAMES, 2), reference=("74", BURST_FRAMES)),
    Figure("circle burst, length", counter("BM_OnScreenKlopfintro", "burst_ms", "ms"), "ms",
           goal=("~", BURST_MS, BURST_MS * 0.02), reference=("74 frames at 60 Hz", BURST_MS)),
    Figure("peak memory, klopfwerk, window", counter("BM_OnScreenKlopfwerkTapToFlash", "peak_mib", "MiB"), "MiB",
           goal=("<", 40.0), exit_code=0),
    Figure("peak memory, klopfintro, window", counter("BM_OnScreenKlopfintro", "peak_mib", "MiB"), "MiB",
           goal=("<", 40.0), exit_code=0),
    Figure("terminal, bytes per Fix tap (most), half-blocks", counter("BM_TerminalFix/blocks", "bytes_per_tap_max"),
           "", goal=("<=", 4096)),
    Figure("terminal, bytes per Fix tap (most), sixel", counter("BM_TerminalFix/sixel", "bytes_per_tap_max"), ""),
    Figure("terminal, sixel bytes to the changed area's raw size",
           counter("BM_TerminalFix/sixel", "bytes_to_raw_max"), "", goal=("<=", 2.0)),
    Figure("terminal, bytes per Fix tap (most), kitty", counter("BM_TerminalFix/kitty", "bytes_per_tap_max"), ""),
    Figure("terminal, kitty bytes to the changed area's raw size",
           counter("BM_TerminalFix/kitty", "bytes_to_raw_max"), "", goal=("<=", 2.0)),
    Figure("terminal, tap to the frame's last byte, half-blocks, p99",
           counter("BM_TerminalFix/blocks", "key_to_last_byte_p99_ms", "ms"), "ms", goal=("<", 2.0)),
    Figure("terminal, tap to the frame's last byte, sixel, p99",
           counter("BM_TerminalFix/sixel", "key_to_last_byte_p99_ms", "ms"), "ms", goal=("<", 2.0)),
    Figure("terminal, tap to the frame's last byte, kitty, p99",
           counter("BM_TerminalFix/kitty", "key_to_last_byte_p99_ms", "ms"), "ms", goal=("<", 2.0)),
    Figure("terminal, menu waiting, half-blocks", counter("BM_TerminalFix/blocks", "idle_cpu_percent", "%"), "%",
           goal=("<", 1.0)),
    Figure("terminal, menu waiting, kitty", counter("BM_TerminalFix/kitty", "idle_cpu_percent", "%"), "%",
           goal=("<", 1.0)),
    Figure("peak memory, klopfwerk, terminal", counter("BM_PeakMemory/klopfwerk_terminal", "peak_mib", "MiB"),
           "MiB", exit_code=1),
    Figure("peak memory, klopfintro, terminal", counter("BM_PeakMemory/klopfintro_terminal", "peak_mib", "MiB"),
           "MiB", exit_code=1),
    Figure("peak memory, klopfwerk, headless", counter("BM_PeakMemory/klopfwerk_headless", "peak_mib", "MiB"),
           "MiB", goal=("<", 8.0), exit_code=0),
    Figure("peak memory, klopfintro, headless", counter("BM_PeakMemory/klopfintro_headless", "peak_mib", "MiB"),
           "MiB", goal=("<", 8.0), exit_code=0),
]

# Parts of a run's name that say how it was run, not what it measured.
RUN_OPTION = re.compile(r"^(iterations|repeats|min_time|threads):|^(manual_time|real_time)$")


def benchmark_name(run_name):
    return "/".join(part for part in run_name.split("/") if not RUN_OPTION.match(part))


class Results:
    """The runs of every file, by benchmark name."""

    def __init__(self, paths):
        self.runs = {}      # name -> list of repetition entries
        self.medians = {}   # name -> Google Benchmark's median entry
        self.errors = {}    # name -> message
        for path in paths:
            with open(path, encoding="utf-8") as file:
                for entry in json.load(file).get("benchmarks", []):
                    name = benchmark_name(entry.get("run_name", entry["name"]))
                    if entry.get("error_occurred"):
                        self.errors[name] = entry.get("error_message", "failed")
                    elif entry.get("run_type") == "aggregate":
                        if entry.get("aggregate_name") == "median":
                            self.medians[name] = entry
                    else:
                        self.runs.setdefault(name, []).append(entry)

    @staticmethod
    def _value(entry, source):
        if source.counter is None:
            return entry["real_time"] * TIME_UNITS[entry["time_unit"]]
        return entry[source.counter] + source.offset if source.counter in entry else None

    def median(self, source):
        """(value in the source's unit, None) or (None, why there is none)."""
        name = source.benchmark
        if name in self.errors:
            return None, self.errors[name]
        if name in self.medians:
            value = self._value(self.medians[name], source)
        elif name in self.runs:
            values = [self._value(entry, source) for entry in self.runs[name]]
            value = None if None in values else statistics.median(values)
        else:
            return None, "not run"
        return (value, None) if value is not None else (None, "no figure " + str(source.counter))

    def exit_code(self, name):
        runs = self.runs.get(name, [])
        codes = {int(entry["exit_code"]) for entry in runs if "exit_code" in entry}
        return sorted(codes)


def in_unit(value, source, unit):
    """A source's value converted to the shown unit."""
    base = 1.0 if source.counter is None else SHOWN_UNITS[source.unit][1]
    return value * base / SHOWN_UNITS[unit][1]


def shown(value, unit, digits=None):
    if value is None:
        return "—"
    if digits is None:
        digits = 0 if abs(value) >= 100 or float(value).is_integer() else (1 if abs(value) >= 10 else 2)
        if abs(value) < 0.1 and value != 0:
            digits = 3
    symbol = SHOWN_UNITS[unit][0]
    return f"{value:.{digits}f}" + (f" {symbol}" if symbol and symbol != "%" else symbol)


GOAL_SIGNS = {"<=": "≤", "<": "<", "==": "="}
GOAL_TESTS = {
    "<=": lambda value, goal: value <= goal[1],
    "<": lambda value, goal: value < goal[1],
    "==": lambda value, goal: value == goal[1],
    "~": lambda value, goal: abs(value - goal[1]) <= goal[2],
}


def goal_text(figure):
    if figure.ratio_goal is not None:
        return f"≤ {figure.ratio_goal:g}× {figure.reference[0]}"
    if figure.goal is None:
        return "—"
    kind, target = figure.goal[0], figure.goal[1]
    if kind == "~":
        return f"{shown(target, figure.unit)} ± {shown(figure.goal[2], figure.unit)}"
    return f"{GOAL_SIGNS[kind]} {shown(target, figure.unit, figure.digits)}"


def goal_met(figure, value, reference):
    if figure.ratio_goal is not None:
        return reference is not None and value <= figure.ratio_goal * reference
    return GOAL_TESTS[figure.goal[0]](value, figure.goal)


def ratio_text(ratio):
    # Near 1 the third decimal is the news (a pause total 0.1% long).
    return f"{ratio:.3f}" if abs(ratio - 1) < 0.01 else f"{ratio:.2f}"


def row(figure, results):
    value, why_not = results.median(figure.source)
    if value is None:
        return [figure.label, "—", goal_text(figure), "—", why_not]
    value = in_unit(value, figure.source, figure.unit)

    reference = None
    ratio = "—"
    if figure.reference is not None:
        name, ref = figure.reference
        if isinstance(ref, Source):
            ref_value, _ = results.median(ref)
            reference = None if ref_value is None else in_unit(ref_value, ref, figure.unit)
        else:
            reference = ref
        if reference:
            ratio = f"{ratio_text(value / reference)}× {name}"
    elif figure.goal is not None and figure.goal[0] in ("<", "<=") and figure.goal[1]:
        ratio = f"{ratio_text(value / figure.goal[1])}× goal"

    verdict = "—"
    if figure.goal is not None or figure.ratio_goal is not None:
        verdict = "ok" if goal_met(figure, value, reference) else "MISSED"
    if figure.exit_code is not None:
        codes = results.exit_code(figure.source.benchmark)
        if codes and codes != [figure.exit_code]:
            verdict = f"MISSED (exit code {', '.join(map(str, codes))})"
    return [figure.label, shown(value, figure.unit, figure.digits), goal_text(figure), ratio, verdict]


def machine_line():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo", encoding="utf-8") as meminfo:
            kib = int(meminfo.readline().split()[1])
            memory = f", {kib / 1024 / 1024:.1f} GiB memory"
    except (OSError, ValueError, IndexError):
        pass
    load = ", load %.1f %.1f %.1f" % os.getloadavg()
    return (f"Machine: {model}, {os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}){memory}{load}; "
            f"{platform.system()} {platform.release()}; {time.strftime('%Y-%m-%d %H:%M %Z')}")


def print_table(rows):
    header = ["figure", "median", "goal", "ratio to reference", "result"]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main(arguments):
    paths = [a for a in arguments if not a.startswith("--")]
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        results = Results(paths)
    except (OSError, ValueError, KeyError) as error:
        print(f"bench_table: cannot read the results: {error}", file=sys.stderr)
        return 1
    if "--machine" in arguments:
        print(machine_line())
        print()
    rows = [row(figure, results) for figure in FIGURES]
    print_table(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
