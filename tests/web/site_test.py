"""The site around the programs in chromium: settings from the address, a
host that sends no isolation headers, a bad setting, the pages after the
server has gone (offline, from the service worker's copy), the picture's
scaling on laptops and phones, and the layout on a phone upright and
sideways, clear of its safe-area insets."""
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

    def test_the_screen_fills_its_box_at_4_to_3_and_keeps_whole_multiples_when_asked(self):
        # width, height (CSS pixels), device pixels per CSS pixel: laptops, a laptop's
        # browser window, a high-density screen, a phone upright and sideways
        # 1280x900 at 1 and then at 2: the pixel ratio alone changes, as when
        # the window moves to another monitor.
        cases = [(1280, 900, 1), (1280, 900, 2), (1366, 733, 1), (1500, 1200, 1), (2000, 1600, 1), (1280, 900, 2),
                 (390, 844, 3), (844, 390, 3)]
        measure = ("(() => { const c = document.getElementById('canvas'), b = c.getBoundingClientRect(),"
                   " s = document.getElementById('screen').getBoundingClientRect();"
                   " return [b.width, b.height, c.width, c.height, s.width, s.height]; })()")
        with ProgramPage() as page:
            page.start("klopfwerk")
            page.browser.wait_for("klopfPage.stats().frames >= 3", 20, "the menu")
            for scaling in ("sharp", "whole"):
                if scaling == "whole":
                    # Offered on the page, and kept in the address.
                    page.browser.js("const s = document.getElementById('scale'); s.value = 'whole';"
                                    " s.dispatchEvent(new Event('change'));")
                    self.assertIn("scale=whole", page.browser.js("return location.search;"))
                for width, height, scale in cases:
                    page.browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": height, "deviceScaleFactor": scale, "mobile": scale > 1})
                    what = f"{scaling} on {width}x{height} at {scale}"

                    def expected(box_width, box_height):
                        fill = int(min(box_width * scale, box_height * scale * 4 / 3))
                        if scaling == "whole" and fill >= 640:
                            return fill // 640 * 640
                        return fill
                    shown = page.browser.wait_for(
                        f"(() => {{ const m = {measure}; const want = Math.floor(Math.min(m[4] * {scale},"
                        f" m[5] * {scale} * 4 / 3)); const whole = want >= 640 && '{scaling}' === 'whole'"
                        f" ? want - want % 640 : want; return Math.abs(m[2] - whole) <= 1"
                        f" && Math.abs(m[0] * {scale} - m[2]) <= 0.5 && m; }})()",
                        5, f"the picture's size, {what}")
                    self.assertLessEqual(abs(shown[2] - expected(shown[4], shown[5])), 1, what)
                    # 4:3, each canvas pixel on one of the screen's.
                    self.assertAlmostEqual(shown[2] * 3, shown[3] * 4, delta=4, msg=f"4:3, {what}")
                    self.assertAlmostEqual(shown[0] * scale, shown[2], delta=0.5, msg=f"device pixels, {what}")
                    self.assertAlmostEqual(shown[1] * scale, shown[3], delta=0.5, msg=f"device pixels, {what}")
            # What the program drew is the same at every size.
            headless = HeadlessRun("klopfwerk", "snap menu\n")
            self.addCleanup(headless.remove)
            page.wait_until_shows(headless.picture("menu"), what="the menu")

    def test_a_bad_scaling_falls_back_to_sharp_and_says_so(self):
        with ProgramPage() as page:
            page.open("klopfwerk", "?scale=blurry")
            self.assertEqual(page.browser.js("return document.getElementById('scale').value;"), "sharp")
            self.assertIn("scale=blurry is not a way of scaling; accepted: sharp, whole",
                          page.browser.js("return document.getElementById('status').textContent;"))


# A phone's safe-area insets (CSS pixels): a notch above and the home
# indicator below upright; the notch at the side sideways.
UPRIGHT_INSETS = {"top": 47, "bottom": 34}
SIDEWAYS_INSETS = {"left": 47, "right": 47, "bottom": 21}
PHONE_KEYS = {"klopfwerk": ["1", "2", "3", "s", "4", "5", "6", "Backspace", "7", "8", "9", "Enter", "Break", "0"],
              "klopfintro": [" ", "Break"]}


class Phone(unittest.TestCase):
    def layout(self, program, width, height, insets):
        with ProgramPage() as page:
            page.browser.emulate_phone(width, height, insets=insets)
            page.start(program)
            page.browser.wait_for("klopfPage.stats().frames >= 1", 20, "the first frame")
            return page.browser.js(
                "const c = document.getElementById('canvas').getBoundingClientRect();"
                "const controls = [];"
                "for (const e of document.querySelectorAll('button, select, input, a')) {"
                "  if (e.closest('[hidden]')) continue;"
                "  const b = e.getBoundingClientRect();"
                "  controls.push([e.id || e.dataset.key || e.textContent.trim(), b.left, b.top, b.right, b.bottom]);"
                "}"
                "return {picture: [c.width, c.height], controls,"
                " keys: [...document.querySelectorAll('#keypad button')].map((b) => b.dataset.key)};")

    def test_upright_the_picture_takes_the_width_and_sideways_the_height_beside_the_keypad(self):
        for program in PHONE_KEYS:
            upright = self.layout(program, 390, 844, None)
            self.assertGreaterEqual(upright["picture"][0], 370, f"{program} upright: the picture's width")
            sideways = self.layout(program, 844, 390, None)
            self.assertGreaterEqual(sideways["picture"][1], 340, f"{program} sideways: the picture's height")
            # Each program its own keys.
            self.assertEqual(upright["keys"], PHONE_KEYS[program], program)

    def test_every_control_is_in_view_and_clear_of_the_safe_area_insets(self):
        for program in PHONE_KEYS:
            for width, height, insets in ((390, 844, UPRIGHT_INSETS), (844, 390, SIDEWAYS_INSETS)):
                shown = self.layout(program, width, height, insets)
                left, top = insets.get("left", 0), insets.get("top", 0)
                right, bottom = width - insets.get("right", 0), height - insets.get("bottom", 0)
                names = [control[0] for control in shown["controls"]]
                for name in ("restart", "break-button", "keypad-button", "full-screen", "adapter", "argument",
                             "scale"):
                    self.assertIn(name, names, f"{program} on {width}x{height}")
                for name, x0, y0, x1, y1 in shown["controls"]:
                    self.assertTrue(left <= x0 + 0.5 and x1 <= right + 0.5 and top <= y0 + 0.5 and y1 <= bottom + 0.5,
                                    f"{program} on {width}x{height}: {name} at ({x0}, {y0})-({x1}, {y1}) is not"
                                    f" inside ({left}, {top})-({right}, {bottom})")


if __name__ == "__main__":
    unittest.main()
