"""klopfintro on its web page in chromium: after the start gesture the
speaker changes as the headless device records it, each change on the audio
clock at the program's time; a key ends the scrolling text; the Break button
ends the animation with the final screen shown."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import web_session  # noqa: E402
from web_session import HeadlessRun, Keys, ProgramPage  # noqa: E402

# The web device's clock counts in steps of a few microseconds.
CLOCK_STEP_MS = 0.01
TOLERANCE_MS = 2.0
# A tone that lasts no virtual time (one of the burst's, whose circles take
# no time on the headless device) lasts a frame or so in the browser, where
# each circle is shown in a frame of its own.
FRAME_MS = 1000 / 60
BURST_TONE_AT_MOST_MS = 4 * FRAME_MS
# Calls that leave the picture as it is; any other may show a change, which
# waits for its frame slot in the browser (at most a frame) and takes no
# virtual time on the headless device.
CALLS_THAT_DRAW_NOTHING = {
    "tone_on", "tone_off", "pause_ms", "key_pressed", "read_key", "random_below", "clock_time", "graphresult",
    "set_exit_handler", "exit_handler", "DirectVideo", "setcolor", "setlinestyle", "settextstyle",
}
LOWEST_TONE_HZ = 19
LATE_AT_MOST = 0.05
JUMPS_AT_MOST = 3
HELD_UP_MS = 8.0
HELD_UP_AT_MOST = 0.01
# The animation: its pauses, and about how long they take together.
INTRO_PAUSES = 290
INTRO_SECONDS = 16


def what_came_before_each_change(calls_log):
    """For each change of the speaker (as tones.log lists them): whether a
    call that may change the screen came since the change before it, and
    the numbers of the pauses made since (counting every pause from 0)."""
    tone, drew, pauses, pause_count, changes = 0, False, [], 0, []
    for line in calls_log.splitlines():
        fields = line.split()
        name = fields[1]
        if name == "pause_ms":
            if int(fields[2]) > 0:
                pauses.append(pause_count)
                pause_count += 1
            continue
        if name == "tone_on":
            frequency = int(fields[2])
            if frequency < LOWEST_TONE_HZ or frequency == tone:
                continue
        elif name == "tone_off":
            if tone == 0:
                continue
            frequency = 0
        else:
            drew = drew or name not in CALLS_THAT_DRAW_NOTHING
            continue
        tone = frequency
        changes.append((drew, pauses))
        drew, pauses = False, []
    return changes


class KlopfintroPage(unittest.TestCase):
    def test_speaker_follows_the_headless_tones_on_the_audio_clock_and_a_key_ends_the_scroll_text(self):
        headless = HeadlessRun("klopfintro", "wait 20000\nsnap laufschrift\nkey a\nwait 1000\nsnap last\n")
        self.addCleanup(headless.remove)
        self.assertEqual(headless.exit_code, 0, headless.standard_error)
        expected = headless.tones()
        before = what_came_before_each_change(headless.text("calls.log"))
        self.assertEqual(len(before), len(expected), "calls.log and tones.log tell the same changes")
        laufschrift = headless.picture("laufschrift")

        with ProgramPage() as page:
            page.start("klopfintro")
            self.assertEqual(page.page("audioState"), "running")
            # Rows 1 and 16 of the scrolling text stand still: "LOOK AT R17 !" and the reading hint.
            for row in (0, 15):
                page.wait_until_shows(laufschrift, timeout=40, region=(0, row * 16, 640, 16),
                                      what=f"row {row + 1} of the scrolling text")
            page.browser.type("a")
            page.expect_end_as(headless, 0, 10, "the end after a key", "the closing lines")
            heard = page.page("tones")
            jumps = page.page("audioJumps")
            # How late each pause ended; how close to the asked time they
            # come on this machine is a benchmark's figure (bench/web_bench.py).
            overruns_ms = [us / 1000 for us in page.browser.js("return klopfPage.stats().pauseOverrunsUs;")]

        self.assertEqual([tone["frequency"] for tone in heard], [frequency for _, frequency in expected],
                         "the speaker's changes in order")
        held_up = []
        for i in range(1, len(expected)):
            planned = expected[i][0] - expected[i - 1][0]
            lasted = heard[i]["at"] - heard[i - 1]["at"]
            what = f"the tone of {expected[i - 1][1]} Hz before change {i} (at {expected[i][0]} ms headless)"
            if planned > 0:
                # Plus what the pauses between overran, and a frame when a
                # change shown in between may have waited for its slot.
                drew, pauses = before[i]
                overrun = sum(overruns_ms[pause] for pause in pauses if pause < len(overruns_ms))
                longest = planned + TOLERANCE_MS + overrun + (FRAME_MS if drew else 0)
                self.assertGreaterEqual(lasted, planned - CLOCK_STEP_MS, f"{what} is short")
                if lasted > longest:
                    held_up.append(f"{what}: {lasted - planned:.2f} ms long")
                self.assertLessEqual(lasted, longest + HELD_UP_MS, f"{what} is long")
            else:
                self.assertLessEqual(lasted, BURST_TONE_AT_MOST_MS, what)
        # The program's thread held up by the system between a pause and the
        # change after it: a rare one on a busy machine.
        self.assertLessEqual(len(held_up), len(expected) * HELD_UP_AT_MOST, held_up)
        # On the audio clock: every change at its program time plus one lead
        # for all, in order.
        self.assertTrue(all(tone["when"] is not None for tone in heard), "every change is scheduled")
        # A change that reached the page after its time on the audio clock
        # (the page's thread was held up) is played at once, late; on a busy
        # machine that is a rare one, counted by the benchmark.
        on_time = [i for i, tone in enumerate(heard) if tone["lateMs"] == 0]
        self.assertGreaterEqual(len(on_time), len(heard) * (1 - LATE_AT_MOST), "changes scheduled on time")
        # Each change as far after the one before on the audio clock as in
        # the program's time; where the audio output stalled (on a busy
        # machine, now and then), the change after it keeps its time with the
        # program instead.
        self.assertLessEqual(len(jumps), JUMPS_AT_MOST, f"the audio output's jumps {jumps}")
        after_jump = {jump["tone"] for jump in jumps}
        timely = set(on_time)
        for i in range(1, len(heard)):
            if i in after_jump or i not in timely or i - 1 not in timely:
                continue
            on_clock = (heard[i]["when"] - heard[i - 1]["when"]) * 1000
            in_program = heard[i]["at"] - heard[i - 1]["at"]
            self.assertLessEqual(abs(on_clock - in_program), TOLERANCE_MS,
                                 f"change {i} on the audio clock: {on_clock:.3f} ms after the one before, "
                                 f"in the program {in_program:.3f} ms")
        self.assertEqual(sorted(tone["when"] for tone in heard), [tone["when"] for tone in heard])

    def test_keys_that_are_no_gesture_or_the_browsers_leave_the_start_screen_and_a_click_starts_with_sound(self):
        with ProgramPage() as page:
            page.open("klopfintro")
            page.browser.js("window.klopfSeen = [];"
                            "window.addEventListener('keydown', (e) => klopfSeen.push([e.key, e.defaultPrevented]));")
            ActionChains = web_session.ActionChains
            ActionChains(page.browser.driver).key_down(Keys.SHIFT).key_up(Keys.SHIFT).perform()
            page.browser.type(Keys.F5, Keys.F12)
            time.sleep(0.5)
            self.assertEqual(page.state(), "ready", "a key that is no gesture, or the browser's, starts nothing")
            self.assertEqual(page.browser.js("return klopfSeen;"), [["Shift", False], ["F5", False], ["F12", False]],
                             "the browser's keys are left to it")
            page.browser.click("screen")
            page.wait_state("running", 10, "the program started by the click")
            self.assertEqual(page.page("audioState"), "running")
            page.browser.wait_for(f"klopfPage.stats().pauses >= {INTRO_PAUSES}", INTRO_SECONDS * 3, "the animation")
            tones = page.page("tones")
        self.assertGreater(len(tones), 50)
        self.assertEqual([i for i, tone in enumerate(tones) if tone["when"] is None], [], "changes not scheduled")

    def test_sound_the_browser_held_back_starts_at_the_next_click_with_every_tone_after_it(self):
        with ProgramPage() as page:
            page.open("klopfintro")
            # Started without a gesture: the browser keeps the sound back.
            page.browser.js("klopfPage.start();")
            page.wait_state("running", 10, "the program started")
            page.browser.wait_for("klopfPage.audioBlocked", 5, "the page saying the sound is held back")
            self.assertIn("click", page.browser.js("return document.getElementById('status').textContent;"))
            self.assertTrue(page.browser.js("const n = document.getElementById('sound-notice'); return n && !n.hidden;"),
                            "said on the screen")
            time.sleep(2)
            self.assertGreater(len(page.page("tones")), 0, "tones while the sound is held back")
            page.browser.js("window.addEventListener('pointerdown', () => {"
                            " window.klopfClickAt = performance.timeOrigin + performance.now(); }, {once: true});")
            page.browser.click("status")
            page.browser.wait_for("klopfPage.audioState === 'running'", 5, "the sound started by the click")
            self.assertFalse(page.page("audioBlocked"))
            self.assertEqual(page.browser.js("return document.getElementById('status').textContent;"), "")
            self.assertTrue(page.browser.js("return document.getElementById('sound-notice').hidden;"))
            page.browser.wait_for(f"klopfPage.stats().pauses >= {INTRO_PAUSES}", INTRO_SECONDS * 3, "the animation")
            tones = page.page("tones")
            clicked = page.browser.js("return klopfClickAt - klopfPage.startedAt;")
        after = [tone for tone in tones if tone["at"] > clicked]
        self.assertGreater(len(after), 20, "changes after the click")
        self.assertEqual([tone for tone in after if tone["when"] is None], [], "changes after the click not scheduled")

    def test_the_break_button_ends_the_animation_with_the_final_screen(self):
        headless = HeadlessRun("klopfintro", "wait 3000\nkey <Ctrl-Break>\nwait 1000\nsnap last\n")
        self.addCleanup(headless.remove)
        self.assertEqual(headless.exit_code, 255)
        with ProgramPage() as page:
            page.start("klopfintro")
            time.sleep(3)
            self.assertEqual(page.state(), "running")
            page.browser.click("break-button")
            page.expect_end_as(headless, 255, 10, "the end after the Break button", "the final screen after a break")

    def test_in_a_background_tab_the_animation_runs_on_without_frames_drawn(self):
        with ProgramPage() as page:
            page.start("klopfintro")
            driver = page.browser.driver
            shown = driver.current_window_handle
            driver.switch_to.new_window("tab")
            time.sleep(INTRO_SECONDS + 1)
            driver.switch_to.window(shown)
            stats = page.browser.js("return [klopfPage.stats(), klopfPage.framesDrawn];")
        program, drawn = stats
        # The animation's pauses all made (it ends with its closing lines)
        # while the page, unseen, drew almost none of its frames.
        self.assertGreaterEqual(program["pauses"], INTRO_PAUSES)
        self.assertLess(drawn, program["frames"] / 4, "frames drawn in the background")


if __name__ == "__main__":
    unittest.main()
