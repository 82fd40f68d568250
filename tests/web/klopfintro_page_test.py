"""klopfintro on its web page in chromium: after the start gesture the
speaker changes as the headless device records it, each change on the audio
clock at the program's time; a key ends the scrolling text; the Break button
ends the animation with the final screen shown."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from web_session import HeadlessRun, ProgramPage  # noqa: E402

# The web device's clock counts in steps of a few microseconds.
CLOCK_STEP_MS = 0.01
TOLERANCE_MS = 2.0
# A tone that lasts no virtual time (one of the burst's, whose circles take
# no time on the headless device) lasts a frame or so in the browser, where
# each circle is shown in a frame of its own.
FRAME_MS = 1000 / 60
BURST_TONE_AT_MOST_MS = 4 * FRAME_MS


class KlopfintroPage(unittest.TestCase):
    def test_speaker_follows_the_headless_tones_on_the_audio_clock_and_a_key_ends_the_scroll_text(self):
        headless = HeadlessRun("klopfintro", "wait 20000\nsnap laufschrift\nkey a\nwait 1000\nsnap final\n")
        self.addCleanup(headless.remove)
        self.assertEqual(headless.exit_code, 0, headless.standard_error)
        expected = headless.tones()
        laufschrift = headless.picture("laufschrift")

        with ProgramPage() as page:
            page.start("klopfintro")
            self.assertEqual(page.page("audioState"), "running")
            # Rows 1 and 16 of the scrolling text stand still: "LOOK AT R17 !" and the reading hint.
            for row in (0, 15):
                page.wait_until_shows(laufschrift, timeout=40, region=(0, row * 16, 640, 16),
                                      what=f"row {row + 1} of the scrolling text")
            page.browser.type("a")
            page.wait_state("ended", 10, "the end after a key")
            self.assertEqual(page.page("exitCode"), 0)
            self.assertEqual(page.page("finalText"), headless.final_print())
            page.wait_until_shows(headless.picture("final"), timeout=2, what="the closing lines")
            heard = page.page("tones")

        self.assertEqual([tone["frequency"] for tone in heard], [frequency for _, frequency in expected],
                         "the speaker's changes in order")
        for i in range(1, len(expected)):
            planned = expected[i][0] - expected[i - 1][0]
            lasted = heard[i]["at"] - heard[i - 1]["at"]
            what = f"the tone of {expected[i - 1][1]} Hz before change {i} (at {expected[i][0]} ms headless)"
            if planned > 0:
                self.assertGreaterEqual(lasted, planned - CLOCK_STEP_MS, f"{what} is short")
                self.assertLessEqual(lasted, planned + TOLERANCE_MS, f"{what} is long")
            else:
                self.assertLessEqual(lasted, BURST_TONE_AT_MOST_MS, what)
        # On the audio clock: every change at its program time plus one lead
        # for all, in order.
        self.assertTrue(all(tone["when"] is not None for tone in heard), "every change is scheduled")
        leads = [tone["when"] * 1000 - tone["at"] for tone in heard]
        self.assertLessEqual(max(leads) - min(leads), TOLERANCE_MS, "the changes' distances on the audio clock")
        self.assertEqual(sorted(tone["when"] for tone in heard), [tone["when"] for tone in heard])

    def test_the_break_button_ends_the_animation_with_the_final_screen(self):
        headless = HeadlessRun("klopfintro", "wait 3000\nkey <Ctrl-Break>\nwait 1000\nsnap final\n")
        self.addCleanup(headless.remove)
        self.assertEqual(headless.exit_code, 255)
        with ProgramPage() as page:
            page.start("klopfintro")
            time.sleep(3)
            self.assertEqual(page.state(), "running")
            page.browser.click("break-button")
            page.wait_state("ended", 10, "the end after the Break button")
            self.assertEqual(page.page("exitCode"), 255)
            self.assertEqual(page.page("finalText"), headless.final_print())
            page.wait_until_shows(headless.picture("final"), timeout=2, what="the final screen after a break")


if __name__ == "__main__":
    unittest.main()
