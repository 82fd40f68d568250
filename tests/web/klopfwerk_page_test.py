"""klopfwerk on its web page in chromium, used as a person would, by keys,
by touch and by the page's buttons: what the canvas shows must be what the
headless device records for the same keys at the same clock seconds."""
import math
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import web_session  # noqa: E402
from web_session import HeadlessRun, Keys, ProgramPage  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

TAPS = 15


def tap_times(first_offset, per_second):
    """The wall-clock times of TAPS taps, `per_second` a second, the first
    `first_offset` into a second that begins at least a second from now: the
    same fractions of a second as the headless script's taps, far enough from
    the seconds' edges that every tap lands in the second it is meant for."""
    start = math.ceil(time.time()) + 1 + first_offset
    return [start + tap / per_second for tap in range(TAPS)]


def at_times(times, strike):
    for moment in times:
        time.sleep(max(0.0, moment - time.time()))
        strike()


class KlopfwerkPage(unittest.TestCase):
    def test_fix_runs_by_keys_and_by_touch_show_the_headless_readouts_and_5_says_farewell(self):
        # Two taps a second at .25 and .75 (15 taps in 8 seconds: 120 BPM), then by
        # touch three a second at .2, .533 and .867 (in 5 seconds: 192 BPM).
        headless = HeadlessRun("klopfwerk", "\n".join([
            "snap menu", "wait 500", "key 4", "snap prompt",
            "wait 750", f"repeat {TAPS} 500 a", "snap readout_keys",
            "wait 250", "key 4", "snap prompt_touch",
            "wait 200", f"repeat {TAPS} 333 <Space>", "snap readout_touch",
            "wait 500", "key 5", "wait 10000", "snap last", ""]))
        self.addCleanup(headless.remove)
        self.assertEqual(headless.exit_code, 0, headless.standard_error)
        self.assertIn('outtextxy 480 90 "120"', headless.text("calls.log"))
        self.assertIn('outtextxy 480 90 "192"', headless.text("calls.log"))

        with ProgramPage() as page:
            page.start("klopfwerk")
            page.wait_until_shows(headless.picture("menu"), what="the menu")
            page.browser.type("4")
            page.wait_until_shows(headless.picture("prompt"), what="the prompt of Fix")
            at_times(tap_times(0.25, 2), lambda: page.browser.type("a"))
            page.wait_until_shows(headless.picture("readout_keys"), what="the readout of the keys' run")

            page.browser.click("keypad-button")
            page.browser.touch('#keypad [data-key="4"]')
            page.wait_until_shows(headless.picture("prompt_touch"), what="the prompt of the touched 4")
            at_times(tap_times(0.2, 3), lambda: page.browser.touch("#screen"))
            page.wait_until_shows(headless.picture("readout_touch"), what="the readout of the taps' run")

            page.browser.touch('#keypad [data-key="5"]')
            page.expect_end_as(headless, 0, 15, "the end after the farewell", "the farewell")

    def test_typed_count_with_an_umlaut_and_a_correction_is_echoed_as_headless(self):
        headless = HeadlessRun("klopfwerk", "\n".join([
            "wait 500", "key 2", "snap prompt", "wait 500", "key \u00e4", "snap umlaut",
            "wait 500", "key <Backspace>3<Enter>", "snap counted", "wait 500", "key s", "snap menu", ""]))
        self.addCleanup(headless.remove)
        with ProgramPage() as page:
            page.start("klopfwerk")
            page.browser.type("2")
            page.wait_until_shows(headless.picture("prompt"), what="the prompt of Variabel")
            page.browser.type("\u00e4")
            page.wait_until_shows(headless.picture("umlaut"), what="the echo of \u00e4 (code page 437)")
            page.browser.type(web_session.Keys.BACKSPACE, "3", web_session.Keys.ENTER)
            page.wait_until_shows(headless.picture("counted"), what="the count taken")
            page.browser.type("s")
            page.wait_until_shows(headless.picture("menu"), what="the menu after s")

    def test_ctrl_break_and_the_break_button_end_with_the_final_screen_and_it_starts_again(self):
        headless = HeadlessRun("klopfwerk", "snap menu\nwait 500\nkey <Ctrl-Break>\nwait 1000\nsnap last\n")
        self.addCleanup(headless.remove)
        self.assertEqual(headless.exit_code, 255)
        with ProgramPage() as page:
            page.start("klopfwerk")
            page.wait_until_shows(headless.picture("menu"), what="the menu")
            self.assertTrue(page.browser.js("return klopfPage.wakeLockHeld();"), "the screen kept on while it runs")
            page.browser.press_ctrl_break()
            page.wait_state("ended", 10, "the end after Ctrl+Break")
            self.assertFalse(page.browser.js("return klopfPage.wakeLockHeld();"), "the screen let go at the end")
            self.assertEqual(page.page("exitCode"), 255)
            page.wait_until_shows(headless.picture("last"), timeout=2, what="the final screen after Ctrl+Break")

            page.browser.click("restart")
            page.wait_state("running", 10, "the program started again")
            page.wait_until_shows(headless.picture("menu"), what="the menu, started again")
            page.browser.click("break-button")
            page.wait_state("ended", 10, "the end after the Break button")
            self.assertEqual(page.page("exitCode"), 255)
            page.wait_until_shows(headless.picture("last"), timeout=2, what="the final screen after Break")


    def test_the_bar_gives_the_keys_back_to_the_program_is_reached_by_tab_and_full_screen_offers_the_start(self):
        headless = HeadlessRun("klopfwerk", "snap menu\nwait 500\nkey 4\nsnap prompt\n")
        self.addCleanup(headless.remove)
        with ProgramPage() as page:
            page.open("klopfwerk")
            page.browser.type(Keys.TAB)
            self.assertEqual(page.state(), "ready", "Tab starts nothing")
            self.assertTrue(page.browser.js("return document.activeElement.closest('#bar') !== null;"),
                            "Tab from the start screen goes to the bar")
            page.browser.click("screen")
            page.wait_state("running", 10, "the program started")
            page.wait_until_shows(headless.picture("menu"), what="the menu")
            # Chosen for the next start; the keys and taps after it are the program's.
            Select(page.browser.driver.find_element("id", "adapter")).select_by_visible_text("ega")
            page.browser.type("4")
            page.wait_until_shows(headless.picture("prompt"), what="the prompt of Fix, typed after the choice")
            frames = page.browser.js("return klopfPage.stats().frames;")
            for _ in range(3):
                page.browser.touch("#screen")
                page.browser.type("a")
            page.browser.wait_for(f"klopfPage.keyToFrameMs.length + klopfPage.stats().frames > {frames} + 3", 10,
                                  "frames for the taps and keys after the choice")

            page.browser.click("full-screen")
            page.browser.wait_for("document.fullscreenElement !== null", 5, "full screen")
            page.browser.type("s", "5")
            page.wait_state("ended", 15, "the end after s and 5")
            offer = page.browser.js("const offer = document.getElementById('end-offer');"
                                    "return offer && !offer.hidden && offer.contains(document.activeElement) &&"
                                    " offer.textContent;")
            self.assertIn("Start again", offer or "", "the end in full screen offers to start again")
            page.browser.type(Keys.ENTER)
            page.wait_state("running", 10, "started again by Enter in full screen")
            self.assertEqual(page.browser.js("return document.activeElement.id;"), "screen")


if __name__ == "__main__":
    unittest.main()
