"""The texts on the screen as text on the page, in chromium's accessibility
tree as a screen reader gets it: the canvas's name and description, the
polite live region's announcements and the text view, against the headless
device's texts.log for the same taps."""
import math
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from web_session import HeadlessRun, ProgramPage  # noqa: E402

TAPS = 15


def at_two_a_second(strike):
    """TAPS strikes at .25 and .75 of the seconds from the next but one on:
    15 taps in 8 seconds, 120 BPM, as the headless script's."""
    start = math.ceil(time.time()) + 1.25
    for tap in range(TAPS):
        time.sleep(max(0.0, start + tap / 2 - time.time()))
        strike()


def accessibility_tree(page):
    return page.browser.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]


def value(node, field):
    return (node.get(field) or {}).get("value", "")


def texts_in_tree(nodes):
    """Every name of a text node that the tree holds (what a reader reads)."""
    return [value(node, "name") for node in nodes
            if value(node, "role") in ("StaticText", "text") and not node.get("ignored")]


class TextsOnThePage(unittest.TestCase):
    def test_fix_readout_is_announced_described_and_copyable_as_in_texts_log(self):
        headless = HeadlessRun("klopfwerk", "\n".join([
            "wait 500", "key 4", "wait 750", f"repeat {TAPS} 500 a", "wait 1000", "key 5", ""]))
        self.addCleanup(headless.remove)
        self.assertEqual(headless.exit_code, 0, headless.standard_error)
        self.assertIn('+ 480 90 "120"', headless.text("texts.log"))
        self.assertIn('+ 500 290 "8"', headless.text("texts.log"))

        with ProgramPage() as page:
            page.start("klopfwerk")
            browser = page.browser
            browser.wait_for("klopfTexts.history.some(said => said.includes('4.FIX'))", 15, "the menu announced")
            nodes = accessibility_tree(page)
            canvas = [node for node in nodes if value(node, "role") in ("image", "img")]
            self.assertEqual(len(canvas), 1, [value(node, "role") for node in nodes])
            self.assertEqual(value(canvas[0], "name"), "klopfwerk: the PC screen")
            self.assertIn("4.FIX", value(canvas[0], "description"))

            browser.type("4")
            browser.wait_for("klopfTexts.history.some(said => said.includes('Start mit Taste!'))", 10,
                             "the prompt announced")
            at_two_a_second(lambda: browser.type("a"))
            said = browser.wait_for(
                "klopfTexts.history.find(said => said.startsWith('120 BPM, plus/minus 8'))", 10,
                "the readout announced")
            self.assertTrue(said.startswith("120 BPM, plus/minus 8, "), said)

            # The live region is polite and holds the words as text.
            nodes = accessibility_tree(page)
            live = [node for node in nodes if value(node, "role") == "status" and value(node, "name") == "Announcements"]
            self.assertEqual(len(live), 1)
            live_properties = {p["name"]: value(p, "value") for p in live[0].get("properties", [])}
            self.assertEqual(live_properties.get("live"), "polite")
            self.assertIn(said, texts_in_tree(nodes))
            self.assertNotIn("  ", said)
            canvas = [node for node in nodes if value(node, "role") in ("image", "img")][0]
            description = value(canvas, "description")
            self.assertIn("120", description)
            self.assertIn("8", description)
            self.assertIn("MENÜ", description)

            # The text view: shown by its button, the texts as lines to select and copy.
            browser.click("texts-button")
            self.assertEqual(browser.js("return document.getElementById('screen-texts').hidden;"), False)
            shown = browser.js("return document.getElementById('screen-texts').textContent;").split("\n")
            self.assertIn("120", shown)
            self.assertIn("+/-", shown)
            selected = browser.js(
                "const range = document.createRange();"
                "range.selectNodeContents(document.getElementById('screen-texts'));"
                "getSelection().removeAllRanges(); getSelection().addRange(range);"
                "return getSelection().toString();")
            self.assertIn("120\n", selected)
            nodes = accessibility_tree(page)
            self.assertTrue(any("120" in text for text in texts_in_tree(nodes)))
            # Keys typed in the text view stay there; Escape closes it.
            browser.type("5")
            time.sleep(0.5)
            self.assertEqual(page.state(), "running")
            browser.type("\ue00c")
            self.assertEqual(browser.js("return document.getElementById('screen-texts').hidden;"), True)

            # The farewell and its words after the pause.
            browser.type("5")
            browser.wait_for("klopfTexts.history.some(said => said.includes('jetzt können sie'))", 15,
                             "the farewell announced")
            page.wait_state("ended", 10, "the end")
            self.assertEqual(browser.js("return klopfTexts.history[klopfTexts.history.length - 1];"),
                             "jetzt können sie auch weitercomputern! R 1 7 GO!YEEEEAAAHHH, KVR")

    def test_intro_closing_lines_are_announced(self):
        with ProgramPage() as page:
            page.start("klopfintro")
            browser = page.browser
            browser.wait_for("klopfTexts.history.some(said => said.includes('Erst unten lesen'))", 40,
                             "the scrolling text")
            browser.type("x")
            said = browser.wait_for(
                "klopfTexts.history.find(said => said.includes('KVR, Klopfgasse 17, 12345 Taktstadt'))", 10,
                "the closing lines announced")
            self.assertTrue(said.startswith("Skate or Die!"), said)
            page.wait_state("ended", 10, "the end")


if __name__ == "__main__":
    unittest.main()
