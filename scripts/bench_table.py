#!/usr/bin/env python3
"""Merges the JSON files of klopf_bench runs into one table of the project's
figures: each figure's minimum, median and maximum over its runs (three, or
the repetitions of an in-process benchmark), its goal, the median's ratio to
its reference, and whether the goal is met. A run that failed is counted
and its reason shown when no run of the figure succeeded.

    bench_table.py RESULT.json... [--machine]
    bench_table.py --across DIR...

--machine adds a line about the machine the figures were measured on.
--across takes each DIR as one whole `make bench` (its JSON files, as
BENCH_RESULTS keeps them) and prints, per figure, each one's median with
its spread, and in how many of them the goal was met.
"""
import glob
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
PIXMAN_FILL = ("pixman 8-bit fill", seconds("BM_PixmanFill8Bit"))
SOLID_BAR = ("solid bar", seconds("BM_SolidBar"))
PEER_OWN_P99 = ("peer's own p99", counter("BM_OnScreenKeyEchoPeer", "own_p99_ms", "ms"))
# The peer typed at beside the window device's own benchmarks, run for run.
PEER_BESIDE_DEVICE_P99 = ("peer's own p99", counter("BM_WindowKeyEchoPeer", "own_p99_ms", "ms"))
PEER_TAP_P99 = ("peer's p99", counter("BM_OnScreenKeyEchoPeer", "p99_ms", "ms"))
SCROLL_PEER_CPU = ("peer's", counter("BM_OnScreenScrollTextPeer", "cpu_percent", "%"))
# The peer of the rows alone presents fewer frames: beside it, the cost of a frame.
ROWS_PEER_FRAME_CPU = ("rows peer's", counter("BM_OnScreenScrollRowsPeer", "cpu_ms_per_frame", "ms"))
BARE_WINDOW = ("bare SDL2 window's", counter("BM_OnScreenBareWindowPeer", "first_frame_ms", "ms"))
PAUSES_MS = 15500.0
BURST_FRAMES = 74
BURST_MS = BURST_FRAMES * 1000.0 / 60
NOMINAL_INTRO_S = (PAUSES_MS + BURST_MS) / 1000

FIGURES = [
    Figure("bar, full screen, solid", seconds("BM_SolidBar"), "us", ratio_goal=1.5, reference=MEMSET),
    Figure("bar, full screen, solid", seconds("BM_SolidBar"), "us", ratio_goal=1.5, reference=PIXMAN_FILL),
    Figure("bar, full screen, thick slashes", seconds("BM_PatternedBar"), "us", ratio_goal=2.0,
           reference=SOLID_BAR),
    Figure("1000 random thin lines", seconds("BM_ThinLines1000"), "us", ratio_goal=1.0,
           reference=("SDL2_gfx lineColor 32-bit", seconds("BM_Sdl2GfxThinLines1000"))),
    Figure("1000 random thick lines", seconds("BM_ThickLines1000"), "us",
           reference=("SDL2_gfx thickLineColor", seconds("BM_Sdl2GfxThickLines1000"))),
    Figure("circle, radius 438", seconds("BM_CircleRadius438"), "us",
           reference=("SDL2_gfx circleColor", seconds("BM_Sdl2GfxCircleRadius438"))),
    Figure("outtextxy \"MENÜ\", triplex size 8", seconds("BM_MenuTitleTriplex8"), "us",
           reference=("SDL2_ttf DejaVu Serif 64 pt", seconds("BM_Sdl2TtfMenuTitle"))),
    Figure("menu pass, drawing (headless)", seconds("BM_MenuPass"), "us"),
    Figure("first menu pass with the panel (headless)", seconds("BM_FirstMenuPassWithPanel"), "us"),
    Figure("readout, drawing (headless)", seconds("BM_Readout"), "us"),
    Figure("text mirror's share of a tap", seconds("BM_TapTextMirror"), "us", ratio_goal=0.02,
           reference=("a tap's drawing", seconds("BM_TapDrawing"))),
    Figure("key-echo peer beside klopfwerk: its own key to frame, p99", PEER_OWN_P99[1], "ms"),
    Figure("key-echo peer beside the device: its own key to frame, p99", PEER_BESIDE_DEVICE_P99[1], "ms"),
    Figure("key event to frame, text mode, p99 (device's clock)",
           counter("BM_WindowKeyToFrameText", "p99_ms", "ms"), "ms", ratio_goal=1.2,
           reference=PEER_BESIDE_DEVICE_P99),
    Figure("key event to frame, graphics, p99 (device's clock)",
           counter("BM_WindowKeyToFrameGraphics", "p99_ms", "ms"), "ms", ratio_goal=1.2,
           reference=PEER_BESIDE_DEVICE_P99),
    Figure("key event to frame, graphics, full screen, p99 (device's clock)",
           counter("BM_WindowKeyToFrameGraphicsFullScreen", "p99_ms", "ms"), "ms", ratio_goal=1.2,
           reference=PEER_BESIDE_DEVICE_P99),
    Figure("key event to frame, text mode, full screen, p99 (device's clock)",
           counter("BM_WindowKeyToFrameTextFullScreen", "p99_ms", "ms"), "ms", ratio_goal=1.2,
           reference=PEER_BESIDE_DEVICE_P99),
    Figure("a key's flash box found, taken and scaled on cold memory (2x)", seconds("BM_FlashBoxFrameCold"), "us",
           reference=("warm", seconds("BM_ScaledFlashBox/0"))),
    Figure("window's drawing of the flash box, full screen 1366x768 (sharp)",
           seconds("BM_ScaledFlashBox/1"), "us",
           reference=("at twice the picture", seconds("BM_ScaledFlashBox/0"))),
    Figure("CPU while polling for a key", counter("BM_WindowPollingCpu", "cpu_percent", "%"), "%",
           goal=("<", 1.0)),
    Figure("wake-ups a second while polling for a key", counter("BM_WindowPollingCpu", "wake_ups_per_s"), "",
           goal=("<=", 1.0)),
    Figure("intro's 290 pauses, each timed: short ones", counter("BM_WindowIntroPauses", "short"), "",
           goal=("==", 0)),
    Figure("intro's 290 pauses, each timed: total", counter("BM_WindowIntroPauses", "over_ms_total", "ms",
                                                            offset=PAUSES_MS), "s",
           goal=("<=", 15.531), reference=("15.5 s", 15.5), digits=3),
    Figure("tone change to the stream, p99, worst of 15 tones 20 Hz–10 kHz",
           counter("BM_WindowToneToStream", "worst_frequency_p99_ms", "ms"), "ms", goal=("<=", 6.0)),
    Figure("tone change to the stream, max", counter("BM_WindowToneToStream", "max_ms", "ms"), "ms"),
    Figure("klopfwerk start-up to first menu frame",
           counter("BM_OnScreenKlopfwerkStartUp", "first_menu_frame_ms", "ms"), "ms", goal=("<", 150.0)),
    Figure("bare SDL2 window: start-up to its first cyan frame", BARE_WINDOW[1], "ms"),
    Figure("klopfwerk start-up to first menu frame",
           counter("BM_OnScreenKlopfwerkStartUp", "first_menu_frame_ms", "ms"), "ms", ratio_goal=1.15,
           reference=BARE_WINDOW),
    Figure("klopfwerk start-up to the whole first screen",
           counter("BM_OnScreenKlopfwerkStartUp", "menu_complete_ms", "ms"), "ms"),
    Figure("key-echo peer: key to frame seen, p99", PEER_TAP_P99[1], "ms"),
    Figure("tap key event to flash box shown, p50",
           counter("BM_OnScreenKlopfwerkTapToFlash", "p50_ms", "ms"), "ms",
           reference=("peer's p50", counter("BM_OnScreenKeyEchoPeer", "p50_ms", "ms"))),
    Figure("tap key event to flash box shown, p99",
           counter("BM_OnScreenKlopfwerkTapToFlash", "p99_ms", "ms"), "ms", ratio_goal=1.2, reference=PEER_TAP_P99),
    Figure("intro animation, wall time in the window", counter("BM_OnScreenKlopfintro", "wall_ms", "ms"), "s",
           goal=("<=", NOMINAL_INTRO_S + 0.030), reference=(f"{NOMINAL_INTRO_S:.3f} s nominal", NOMINAL_INTRO_S),
           exit_code=0, digits=3),
    Figure("circle burst, frames", counter("BM_OnScreenKlopfintro", "burst_frames"), "",
           goal=("~", BURST_FRAMES, 2), reference=("74", BURST_FRAMES)),
    Figure("circle burst, length", counter("BM_OnScreenKlopfintro", "burst_ms", "ms"), "ms",
           goal=("~", BURST_MS, BURST_MS * 0.02), reference=("74 frames at 60 Hz", BURST_MS)),
    Figure("scrolling text (Laufschrift), CPU in the window",
           counter("BM_OnScreenKlopfintro", "laufschrift_cpu_percent", "%"), "%", goal=("<", 0.5)),
    Figure("scroll-text peer: CPU in the window", SCROLL_PEER_CPU[1], "%"),
    Figure("scrolling text (Laufschrift), CPU in the window",
           counter("BM_OnScreenKlopfintro", "laufschrift_cpu_percent", "%"), "%", ratio_goal=1.2,
           reference=SCROLL_PEER_CPU),
    Figure("scrolling text (Laufschrift), frames a second",
           counter("BM_OnScreenKlopfintro", "laufschrift_frames_per_s"), "",
           reference=("peer's", counter("BM_OnScreenScrollTextPeer", "frames_per_s"))),
    Figure("scroll-rows peer: CPU in the window", counter("BM_OnScreenScrollRowsPeer", "cpu_percent", "%"), "%"),
    Figure("scroll-rows peer: frames a second", counter("BM_OnScreenScrollRowsPeer", "frames_per_s"), ""),
    Figure("scrolling text (Laufschrift), CPU per frame",
           counter("BM_OnScreenKlopfintro", "laufschrift_cpu_ms_per_frame", "ms"), "ms",
           reference=("peer's", counter("BM_OnScreenScrollTextPeer", "cpu_ms_per_frame", "ms"))),
    Figure("scrolling text (Laufschrift), CPU per frame",
           counter("BM_OnScreenKlopfintro", "laufschrift_cpu_ms_per_frame", "ms"), "ms",
           reference=ROWS_PEER_FRAME_CPU),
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
    Figure("terminal, bytes per Fix tap (most), kitty through tmux",
           counter("BM_TerminalFix/kitty_through_tmux", "bytes_per_tap_max"), "", ratio_goal=1.05,
           reference=("kitty's outside tmux", counter("BM_TerminalFix/kitty", "bytes_per_tap_max"))),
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
    Figure("terminal, menu waiting, wake-ups a second, half-blocks",
           counter("BM_TerminalFix/blocks", "idle_wake_ups_per_s"), "", goal=("<=", 1.0)),
    Figure("terminal, menu waiting, wake-ups a second, sixel",
           counter("BM_TerminalFix/sixel", "idle_wake_ups_per_s"), "", goal=("<=", 1.0)),
    Figure("terminal, menu waiting, wake-ups a second, kitty",
           counter("BM_TerminalFix/kitty", "idle_wake_ups_per_s"), "", goal=("<=", 1.0)),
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
RUN_OPTION = re.compile(r"^(iterations|repeats|min_time|threads|run):|^(manual_time|real_time)$")


def benchmark_name(run_name):
    return "/".join(part for part in run_name.split("/") if not RUN_OPTION.match(part))


class Results:
    """The runs of every file, by benchmark name: those that measured and
    the reasons of those that failed."""

    def __init__(self, paths):
        self.runs = {}      # name -> list of run entries
        self.errors = {}    # name -> list of messages
        for path in paths:
            with open(path, encoding="utf-8") as file:
                for entry in json.load(file).get("benchmarks", []):
                    if entry.get("run_type") == "aggregate":
                        continue
                    name = benchmark_name(entry.get("run_name", entry["name"]))
                    if entry.get("error_occurred"):
                        self.errors.setdefault(name, []).append(entry.get("error_message", "failed"))
                    else:
                        self.runs.setdefault(name, []).append(entry)

    @staticmethod
    def _value(entry, source):
        if source.counter is None:
            return entry["real_time"] * TIME_UNITS[entry["time_unit"]]
        if source.counter not in entry:
            return None
        value = entry[source.counter]
        # A figure the benchmark could not take is reported as negative.
        return None if value < 0 else value + source.offset

    def values(self, source):
        """(the runs' values, failed runs, why there are none)."""
        name = source.benchmark
        failed = len(self.errors.get(name, []))
        values = [v for v in (self._value(e, source) for e in self.runs.get(name, [])) if v is not None]
        if values:
            return values, failed, None
        if failed:
            return [], failed, self.errors[name][0]
        return [], 0, "not run" if name not in self.runs else "no figure " + str(source.counter)

    def median(self, source):
        values, _, why_not = self.values(source)
        return (statistics.median(values), None) if values else (None, why_not)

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


@dataclass
class Measured:
    """A figure as one `make bench` measured it."""
    values: list          # in the figure's unit
    failed: int
    why_not: Optional[str]
    reference: Optional[float]
    verdict: str          # "ok", "MISSED", "MISSED (...)", or "—"

    @property
    def median(self):
        return statistics.median(self.values) if self.values else None


def measure(figure, results):
    raw, failed, why_not = results.values(figure.source)
    values = sorted(in_unit(v, figure.source, figure.unit) for v in raw)
    reference = None
    if figure.reference is not None:
        ref = figure.reference[1]
        if isinstance(ref, Source):
            ref_value, _ = results.median(ref)
            reference = None if ref_value is None else in_unit(ref_value, ref, figure.unit)
        else:
            reference = ref
    verdict = "—"
    if values and (figure.goal is not None or figure.ratio_goal is not None):
        verdict = "ok" if goal_met(figure, statistics.median(values), reference) else "MISSED"
    if values and figure.exit_code is not None:
        codes = results.exit_code(figure.source.benchmark)
        if codes and codes != [figure.exit_code]:
            verdict = f"MISSED (exit code {', '.join(map(str, codes))})"
    if failed and values:
        verdict += f", {failed} run{'s' if failed > 1 else ''} failed"
    return Measured(values, failed, why_not, reference, verdict)


def ratio_of(figure, measured):
    if measured.median is None:
        return "—"
    if figure.reference is not None:
        return f"{ratio_text(measured.median / measured.reference)}× {figure.reference[0]}" \
            if measured.reference else "—"
    if figure.goal is not None and figure.goal[0] in ("<", "<=") and figure.goal[1]:
        return f"{ratio_text(measured.median / figure.goal[1])}× goal"
    return "—"


def row(figure, results):
    m = measure(figure, results)
    if not m.values:
        return [figure.label, "0", "—", "—", "—", goal_text(figure), "—", m.why_not]
    count = f"{len(m.values)}" + (f" (+{m.failed} failed)" if m.failed else "")
    return [figure.label, count, shown(m.values[0], figure.unit, figure.digits),
            shown(m.median, figure.unit, figure.digits), shown(m.values[-1], figure.unit, figure.digits),
            goal_text(figure), ratio_of(figure, m), m.verdict]


def across_row(figure, all_results):
    cells = [figure.label]
    met = 0
    for results in all_results:
        m = measure(figure, results)
        if not m.values:
            cells.append("— (" + (m.why_not or "none")[:40] + ")")
            continue
        spread = f" ({shown(m.values[0], figure.unit, figure.digits)}–{shown(m.values[-1], figure.unit, figure.digits)})"
        cell = shown(m.median, figure.unit, figure.digits) + (spread if len(m.values) > 1 else "")
        if figure.reference is not None and m.reference:
            cell += f", {ratio_text(m.median / m.reference)}×"
        cells.append(cell)
        met += m.verdict.startswith("ok")
    has_goal = figure.goal is not None or figure.ratio_goal is not None
    cells += [goal_text(figure), f"{met} of {len(all_results)}" if has_goal else "—"]
    return cells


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


def print_table(header, rows):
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
        if "--across" in arguments:
            all_results = [Results(sorted(glob.glob(os.path.join(d, "*.json")))) for d in paths]
        else:
            results = Results(paths)
    except (OSError, ValueError, KeyError) as error:
        print(f"bench_table: cannot read the results: {error}", file=sys.stderr)
        return 1
    if "--across" in arguments:
        header = ["figure"] + [f"make bench {i + 1}: median (min–max)" for i in range(len(paths))] + ["goal", "met"]
        print_table(header, [across_row(figure, all_results) for figure in FIGURES])
        return 0
    if "--machine" in arguments:
        print(machine_line())
        print()
    header = ["figure", "runs", "min", "median", "max", "goal", "median's ratio to reference", "result"]
    print_table(header, [row(figure, results) for figure in FIGURES])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
