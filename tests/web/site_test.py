"""The site around the programs in chromium: settings from the address, a
host that sends no isolation headers, a bad setting, and the pages after the
server has gone (offline, from the service worker's copy)."""
import json
import os
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from web_session import HeadlessRun, ProgramPage  # noqa: E402


class Site(unittest.TestCase):
    def test_a_host_without_isolation_headers_still_runs_the_page_with_the_settings_of_its_address(self):
        headless = HeadlessRun("klopfwerk", "snap menu\n", arguments=["/H"], adapter="ega")
        self.addCleanup(headless.remove)
        with ProgramPage(isolation_headers=False) as page:
            # The page reloads itself once under its service worker, which adds the headers.
            page.start("klopfwerk", "?adapter=ega&arg=/H")
            self.assertTrue(page.browser.js("return crossOriginIsolated;"))
            page.wait_until_shows(headless.picture("menu"), what="the EGA menu in 640x350 (/H)")
            self.assertEqual(page.browser.js("return [document.getElementById('adapter').value,"
                                             " document.getElementById('argument').value];"), ["ega", "/H"])

    def test_a_bad_adapter_is_refused_with_its_reason_and_the_page_offers_to_start_again(self):
        with ProgramPage() as page:
            # The program's standard error goes to the console as errors.
            page.expect_console_error("KLOPF_ADAPTER=tandy")
            page.start("klopfwerk", "?adapter=tandy")
            page.wait_state("ended", 10, "the refusal")
            self.assertEqual(page.page("exitCode"), 2)
            reason = "KLOPF_ADAPTER=tandy is not an adapter; accepted: vga"
            self.assertIn(reason, page.browser.js("return document.getElementById('status').textContent;"))
            self.assertTrue(any(reason in line for line in page.browser.console()), "the reason in the console")
            self.assertTrue(page.browser.js("return document.getElementById('restart').classList.contains('offered');"))

    def test_a_program_that_answers_before_its_screen_opens_has_its_answer_on_the_page(self):
        # The argument, what the answer holds, and what it must not (the desktop's settings and manual).
        cases = [("--version", ["klopfwerk (KLOPFWERK)"], []),
                 ("--help", ["Usage: klopfwerk", "Keypad", "Break button", "adapter=NAME", "ega64",
                             "klopfwerk.html?adapter=ega&arg=/H"], ["KLOPF_DISPLAY", "man 6", "Ctrl+F5"])]
        with ProgramPage() as page:
            for argument, holds, lacks in cases:
                page.start("klopfwerk", f"?arg={argument}")
                page.wait_state("ended", 10, f"the end after {argument}")
                self.assertEqual(page.page("exitCode"), 0)
                shown = page.browser.js("return document.getElementById('overlay').hidden ? '' :"
                                        " document.getElementById('message').textContent;")
                self.assertEqual(shown, "\n".join(page.page("printed")))
                for part in holds:
                    self.assertIn(part, shown, argument)
                for part in lacks:
                    self.assertNotIn(part, shown, argument)

    def test_after_the_first_visit_the_pages_work_without_the_server(self):
        headless = HeadlessRun("klopfwerk", "snap menu\n")
        self.addCleanup(headless.remove)
        with ProgramPage() as page:
            manifest = json.load(urllib.request.urlopen(f"{page.site.url}klopfwerk.webmanifest", timeout=10))
            for icon in manifest["icons"]:
                with urllib.request.urlopen(f"{page.site.url}{icon['src']}", timeout=10) as answer:
                    self.assertEqual(answer.headers["Content-Type"], "image/png", icon["src"])
            page.open("klopfwerk")
            page.browser.wait_for("window.klopfPage && navigator.serviceWorker.controller", 20,
                                  "the service worker in control")
            page.browser.js("return klopfPage.offlineReady;")
            page.site.stop()

            page.browser.driver.refresh()
            page.wait_state("ready", 20, "the start screen, offline")
            page.browser.click("screen")
            page.wait_state("running", 10, "the program started offline")
            page.wait_until_shows(headless.picture("menu"), what="the menu, offline")
            page.browser.open(page.site.url)
            self.assertIn("klopfintro.html", page.browser.js("return document.body.innerHTML;"), "the index, offline")

    def test_the_screen_is_4_to_3_in_whole_multiples_of_its_pixels_on_laptops_and_phones(self):
        # width, height (CSS pixels), device pixels per CSS pixel, the multiple expected
        cases = [(1280, 900, 1, 1), (1500, 1200, 1, 2), (2000, 1600, 1, 3), (1280, 900, 2, 3),
                 (390, 844, 3, 1), (844, 390, 3, 2)]
        with ProgramPage() as page:
            page.start("klopfwerk")
            page.browser.wait_for("klopfPage.stats().frames >= 3", 20, "the menu")
            for width, height, scale, multiple in cases:
                page.browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": scale, "mobile": scale > 1})
                what = f"{width}x{height} at {scale}"
                shown = page.browser.wait_for(
                    f"(() => {{ const c = document.getElementById('canvas'), b = c.getBoundingClientRect();"
                    f" return Math.abs(b.width * {scale} - {640 * multiple}) < 1 && [b.width, b.height,"
                    f" getComputedStyle(c).imageRendering]; }})()", 5, f"the picture's size on {what}")
                self.assertAlmostEqual(shown[0] * 3, shown[1] * 4, delta=1, msg=f"4:3 on {what}")
                self.assertEqual(shown[2], "pixelated", f"no smoothing on {what}")


if __name__ == "__main__":
    unittest.main()
