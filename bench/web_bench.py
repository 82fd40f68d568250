#!/usr/bin/env python3
"""The web pages' figures, measured in headless chromium (make bench-web):

  pauses     the intro's 290 pauses: none short, together at most 0.2 % over 15.5 s
  key_frame  key to presented frame: p99 at most one animation frame + 2 ms (also by touch;
             and with the canvas synchronized and desynchronized, side by side)
  tone_clock a tone change lands on the audio clock within 1 ms of the program's time
  first      first frame within 150 ms of navigation on a loopback server
  download   the whole download for one program under 600 KB compressed
  menu_cpu   the renderer process while the menu waits: under 2 % of a core
  menu_wakes the program's own thread (a worker of the renderer) while the menu
             waits: at most 1 wake-up a second over 20 s, from /proc's voluntary
             context switches

Prints one table, and with --json FILE writes the figures there. Every
browser and server started here is stopped again.
"""
import argparse
import gzip
import json
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from web_session import Keys, ProgramPage, Site, site_dir  # noqa: E402

INTRO_PAUSES = 290
INTRO_PAUSED_MS = 15500
KEY_SAMPLES = 200
CPU_SECONDS = 10
WAKE_SECONDS = 20
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# An AudioWorklet that reports every sample at which its input changes: fed
# with a constant source that follows the speaker's changes, it tells on
# which frame of the audio clock each change really landed.
TAP_WORKLET = """
class KlopfTap extends AudioWorkletProcessor {
  constructor() { super(); this.last = NaN; }
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel) for (let i = 0; i < channel.length; i++) {
      if (channel[i] !== this.last) { this.last = channel[i]; this.port.postMessage([currentFrame + i, channel[i]]); }
    }
    return true;
  }
}
registerProcessor('klopf-tap', KlopfTap);
"""

INSTALL_TAP = """
const Original = window.AudioContext;
window.klopfTap = {landed: [], ready: false};
window.AudioContext = function (options) {
  const context = new Original(options);
  const source = context.createConstantSource();
  source.offset.value = 0;
  source.start();
  const url = URL.createObjectURL(new Blob([window.klopfTapCode], {type: 'text/javascript'}));
  context.audioWorklet.addModule(url).then(() => {
    const node = new AudioWorkletNode(context, 'klopf-tap');
    node.port.onmessage = (event) => window.klopfTap.landed.push(event.data);
    const silent = context.createGain();
    silent.gain.value = 0;
    source.connect(node).connect(silent).connect(context.destination);
    window.klopfTap.ready = true;
  });
  window.klopfPage.onToneScheduled = (frequency, when) => source.offset.setValueAtTime(frequency, when);
  window.klopfTap.context = context;
  return context;
};
"""


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def animation_frame_ms(page):
    return page.browser.js("""
      return new Promise((resolve) => {
        const stamps = [];
        const step = (t) => { stamps.push(t); if (stamps.length < 61) requestAnimationFrame(step); else {
          const gaps = stamps.slice(1).map((s, i) => s - stamps[i]).sort((a, b) => a - b);
          resolve(gaps[gaps.length >> 1]); } };
        requestAnimationFrame(step);
      });""")


def intro_figures():
    with ProgramPage() as page:
        page.open("klopfintro")
        page.browser.js("window.klopfTapCode = arguments[0];" + INSTALL_TAP, TAP_WORKLET)
        page.browser.click("screen")
        page.browser.wait_for(f"klopfPage.stats() && klopfPage.stats().pauses >= {INTRO_PAUSES + 1}", 40,
                              "the intro's pauses")
        stats = page.browser.js("return klopfPage.stats();")
        tones = page.page("tones")
        lead = page.page("toneLeadMs")
        started = page.page("startedAt")
        tap = page.browser.js("""
          const c = window.klopfTap.context, stamp = c.getOutputTimestamp();
          return {landed: window.klopfTap.landed, rate: c.sampleRate,
                  offset: stamp.contextTime * 1000 - (performance.timeOrigin + stamp.performanceTime)};""")
    overruns = stats["pauseOverrunsUs"][:INTRO_PAUSES]
    figures = {
        "pauses": len(overruns),
        "pauses_short": sum(1 for us in overruns if us < 0),
        "pause_overrun_total_ms": sum(overruns) / 1000,
        "pause_overrun_percent": sum(overruns) / 1000 / INTRO_PAUSED_MS * 100,
        "pause_overrun_max_ms": max(overruns) / 1000,
        "tone_lead_ms": lead,
        "tones": len(tones),
    }
    # Each change as the tap saw it land, matched to the change scheduled for it.
    landed = {}
    for frame, value in tap["landed"]:
        landed.setdefault(round(value), []).append(frame / tap["rate"])
    errors = []
    for tone in tones:
        times = landed.get(tone["frequency"], [])
        if tone["when"] is None or not times:
            continue
        at_s = min(times, key=lambda t: abs(t - tone["when"]))
        if abs(at_s - tone["when"]) > 0.05:
            continue
        wanted_ms = started + tone["at"] + lead + tap["offset"]
        errors.append(at_s * 1000 - wanted_ms)
        times.remove(at_s)
    figures["tones_tapped"] = len(errors)
    if errors:
        centre = statistics.median(errors)
        figures["tone_clock_error_ms_median"] = centre
        figures["tone_clock_error_ms_max"] = max(abs(e) for e in errors)
        figures["tone_clock_spread_ms_max"] = max(abs(e - centre) for e in errors)
    figures["tone_late_ms_max"] = max((t["lateMs"] or 0) for t in tones)
    return figures


# Makes every canvas of the page take `desynchronized` as given, whatever
# the page asks for: the key-to-frame figures of both kinds of canvas, side by side.
CANVAS_KIND = """
const original = HTMLCanvasElement.prototype.getContext;
HTMLCanvasElement.prototype.getContext = function (kind, options) {
  return original.call(this, kind, Object.assign({}, options, {desynchronized: %s}));
};
"""


def key_figures(by_touch, desynchronized=None):
    """In VARIABEL's prompt each typed digit is echoed and each Backspace
    takes it back: every key changes the screen. `desynchronized`: the
    canvas of that kind (None: as the page makes it)."""
    with ProgramPage() as page:
        if desynchronized is not None:
            page.browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
                "source": CANVAS_KIND % ("true" if desynchronized else "false")})
        page.start("klopfwerk")
        page.browser.wait_for("klopfPage.stats().frames >= 3", 20, "the menu")
        kind = page.browser.js("return document.getElementById('canvas').getContext('2d').getContextAttributes()"
                               ".desynchronized;")
        frame_ms = animation_frame_ms(page)
        if by_touch:
            page.browser.click("keypad-button")

            def strike(key):
                page.browser.touch(f'#keypad [data-key="{key}"]')
        else:
            def strike(key):
                page.browser.type(Keys.BACKSPACE if key == "Backspace" else key)
        strike("2")
        time.sleep(0.5)
        page.browser.js("klopfPage.keyToFrameMs.length = 0; klopfPage.keyToNewsMs.length = 0; klopfPage.keyToHandlerMs.length = 0;")
        for i in range(KEY_SAMPLES):
            strike("1" if i % 2 == 0 else "Backspace")
            time.sleep(random.uniform(0.04, 0.09))
        time.sleep(0.5)
        samples = page.page("keyToFrameMs")
        noticed = page.page("keyToNewsMs")
        handled = page.page("keyToHandlerMs")
    return {
        "desynchronized": kind,
        "animation_frame_ms": frame_ms,
        "samples": len(samples),
        "p50_ms": percentile(samples, 0.5),
        "p99_ms": percentile(samples, 0.99),
        "max_ms": max(samples),
        # The part before the page asks for an animation frame: the input's
        # way to the program and the answering frame's way back.
        "to_news_p50_ms": percentile(noticed, 0.5),
        "to_news_p99_ms": percentile(noticed, 0.99),
        # The browser's part: from the input event to the page's handler.
        "to_handler_p50_ms": percentile(handled, 0.5),
        "to_handler_p99_ms": percentile(handled, 0.99),
        # What the page and the program add after the handler.
        "handler_to_frame_p99_ms": percentile([f - h for f, h in zip(samples, handled)], 0.99),
    }


def first_frame_figures(visits=6):
    """From navigation to the start screen (the program loaded and compiled),
    and from the start gesture to the program's first frame; the first visit
    from the server, the later ones from the service worker's copy."""
    runs = []
    with ProgramPage() as page:
        for visit in range(visits):
            page.browser.open(f"{page.site.url}klopfwerk.html")
            page.browser.wait_for("window.klopfPage && klopfPage.state === 'ready'", 20, "the start screen")
            page.browser.js("klopfPage.start();")
            page.browser.wait_for("klopfPage.firstFrameAt !== null", 20, "the first frame")
            paint, ready, start, first = page.browser.js("""
              const p = performance.getEntriesByName('first-contentful-paint')[0];
              return [p ? p.startTime : null, klopfPage.readyAt, klopfPage.startAt, klopfPage.firstFrameAt];""")
            runs.append({"paint_ms": paint, "ready_ms": ready, "start_to_frame_ms": first - start})
            if visit == 0:
                page.browser.wait_for("navigator.serviceWorker.controller", 20, "the service worker")
    later = runs[1:]
    return {
        "first_visit": runs[0],
        "later_visits_median": {name: statistics.median(run[name] for run in later) for name in runs[0]
                                if all(run[name] is not None for run in later)},
    }


def download_figures():
    directory = site_dir()

    def compressed(name):
        with open(os.path.join(directory, name), "rb") as source:
            return len(gzip.compress(source.read(), 9))

    page_files = ["klopfwerk.html", "klopf_page.js", "klopf_page.css", "klopfwerk.js", "klopfwerk.wasm",
                  "klopfwerk.worker.js", "klopfwerk.webmanifest", "icons/klopfwerk-64.png", "sw.js"]
    site_files = []
    for root, _, names in os.walk(directory):
        site_files += [os.path.relpath(os.path.join(root, name), directory) for name in names]
    return {
        "one_program_kb_gzip": sum(compressed(name) for name in page_files) / 1024,
        "whole_site_kb_gzip": sum(compressed(name) for name in site_files) / 1024,
        "wasm_kb": os.path.getsize(os.path.join(directory, "klopfwerk.wasm")) / 1024,
    }


def renderer_pids(profile):
    """The process ids of the renderers of the browser with this profile."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as source:
                command = source.read().decode(errors="replace")
        except OSError:
            continue
        if "--type=renderer" in command and profile in command:
            yield pid


def renderer_ticks(profile):
    """CPU ticks of the renderer processes of the browser with this profile."""
    total = 0
    for pid in renderer_pids(profile):
        try:
            with open(f"/proc/{pid}/stat") as source:
                fields = source.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            continue
    return total


def renderer_worker_switches(profile):
    """Voluntary context switches of each worker thread of the renderers of
    the browser with this profile, by thread id: the program runs in one."""
    switches = {}
    for pid in renderer_pids(profile):
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/comm") as source:
                    if not source.read().startswith("DedicatedWorker"):
                        continue
                with open(f"/proc/{pid}/task/{tid}/status") as source:
                    for line in source:
                        if line.startswith("voluntary_ctxt_switches:"):
                            switches[tid] = int(line.split()[1])
        except OSError:
            continue
    return switches


def menu_cpu_figures():
    with ProgramPage() as page:
        page.start("klopfwerk")
        page.browser.wait_for("klopfPage.stats().frames >= 3", 20, "the menu")
        time.sleep(2)
        before, started = renderer_ticks(page.browser.profile), time.monotonic()
        time.sleep(CPU_SECONDS)
        used = (renderer_ticks(page.browser.profile) - before) / CLOCK_TICKS
        figures = {"renderer_core_percent": used / (time.monotonic() - started) * 100}
        # The program's thread is the worker that switched most so far (it
        # ran the start-up and drew the menu); every worker's rate is kept.
        switches_before, started = renderer_worker_switches(page.browser.profile), time.monotonic()
        time.sleep(WAKE_SECONDS)
        switches_after = renderer_worker_switches(page.browser.profile)
        seconds = time.monotonic() - started
        rates = {tid: (switches_after[tid] - count) / seconds
                 for tid, count in switches_before.items() if tid in switches_after}
        program = max(switches_before, key=switches_before.get) if switches_before else None
        figures["worker_wakes_per_second"] = sorted(rates.values(), reverse=True)
        figures["program_wakes_per_second"] = rates.get(program, float("nan"))
        return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", help="also write the figures to this file")
    options = parser.parse_args()
    Site().stop()  # the pages are there
    figures = {
        "intro": intro_figures(),
        "keys": key_figures(by_touch=False),
        "touch": key_figures(by_touch=True),
        "keys_synchronized": key_figures(by_touch=False, desynchronized=False),
        "keys_desynchronized": key_figures(by_touch=False, desynchronized=True),
        "first_frame": first_frame_figures(),
        "download": download_figures(),
        "menu": menu_cpu_figures(),
    }
    intro, keys, touch, first = figures["intro"], figures["keys"], figures["touch"], figures["first_frame"]
    rows = [
        ("intro pauses short", f"{intro['pauses_short']} of {intro['pauses']}", "0"),
        ("intro pauses over 15.5 s", f"{intro['pause_overrun_total_ms']:.2f} ms ({intro['pause_overrun_percent']:.3f} %)",
         "<= 0.2 %"),
        ("longest pause overrun", f"{intro['pause_overrun_max_ms']:.2f} ms", ""),
        ("key to frame p50 / p99", f"{keys['p50_ms']:.1f} / {keys['p99_ms']:.1f} ms",
         f"<= {keys['animation_frame_ms']:.1f} + 2 ms"),
        ("touch to frame p50 / p99", f"{touch['p50_ms']:.1f} / {touch['p99_ms']:.1f} ms",
         f"<= {touch['animation_frame_ms']:.1f} + 2 ms"),
        ("  of which to the page's notice p50 / p99",
         f"{keys['to_news_p50_ms']:.1f} / {keys['to_news_p99_ms']:.1f} ms (keys), "
         f"{touch['to_news_p50_ms']:.1f} / {touch['to_news_p99_ms']:.1f} ms (touch)", ""),
        ("  of which the browser's, to the handler p99",
         f"{keys['to_handler_p99_ms']:.1f} ms (keys), {touch['to_handler_p99_ms']:.1f} ms (touch)", ""),
        ("key to frame p50 / p99, canvas synchronized",
         f"{figures['keys_synchronized']['p50_ms']:.1f} / {figures['keys_synchronized']['p99_ms']:.1f} ms", ""),
        ("key to frame p50 / p99, canvas desynchronized",
         f"{figures['keys_desynchronized']['p50_ms']:.1f} / {figures['keys_desynchronized']['p99_ms']:.1f} ms "
         f"(the browser gave {figures['keys_desynchronized']['desynchronized']})", ""),
        ("  handler to frame p99",
         f"{keys['handler_to_frame_p99_ms']:.1f} ms (keys), {touch['handler_to_frame_p99_ms']:.1f} ms (touch)", ""),
        ("tone on the audio clock, largest error",
         f"{intro.get('tone_clock_spread_ms_max', float('nan')):.3f} ms ({intro['tones_tapped']} of {intro['tones']} "
         f"changes tapped)", "<= 1 ms"),
        ("tone scheduled late, at most", f"{intro['tone_late_ms_max']:.3f} ms", ""),
        ("navigation to start screen, 1st / later", f"{first['first_visit']['ready_ms']:.0f} / "
         f"{first['later_visits_median'].get('ready_ms', float('nan')):.0f} ms", "<= 150 ms"),
        ("start gesture to first frame, 1st / later", f"{first['first_visit']['start_to_frame_ms']:.0f} / "
         f"{first['later_visits_median'].get('start_to_frame_ms', float('nan')):.0f} ms", ""),
        ("download, one program (gzip)", f"{figures['download']['one_program_kb_gzip']:.0f} KB", "< 600 KB"),
        ("download, whole site (gzip)", f"{figures['download']['whole_site_kb_gzip']:.0f} KB", ""),
        ("renderer while the menu waits", f"{figures['menu']['renderer_core_percent']:.2f} % of a core", "< 2 %"),
        ("program's thread while the menu waits", f"{figures['menu']['program_wakes_per_second']:.2f} wake-ups a second "
         f"(each worker: {', '.join(f'{rate:.2f}' for rate in figures['menu']['worker_wakes_per_second'])})",
         "<= 1 a second"),
    ]
    width = max(len(row[0]) for row in rows)
    for name, value, goal in rows:
        print(f"{name:<{width}}  {value:<40} {goal}")
    if options.json:
        with open(options.json, "w") as out:
            json.dump(figures, out, indent=2)


if __name__ == "__main__":
    main()
