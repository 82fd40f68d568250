"""The site as users publish it: on a plain static host that sends no
isolation headers and lets browsers keep files, opened from a file, updated
while returning users have the old build, and as two copies on one origin.
Every page must get to its program (or say why it cannot), offline too."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from web_session import SOURCE_DIR, ProgramPage, Site, site_dir  # noqa: E402

# Generous: the faults these tests catch are pages that never get there.
READY_S = 20
# A host that lets browsers keep every file ten minutes without asking.
CACHING = "max-age=600"


def version_of(directory):
    with open(os.path.join(directory, "sw.js"), encoding="utf-8") as source:
        return re.search(r"(?:const version = '|klopfwerk-)([0-9a-f]{16})", source.read()).group(1)


def copy_site(directory):
    shutil.copytree(site_dir(), directory)
    return version_of(directory)


def change_build(directory, mark):
    """A new build in `directory`, as make web would write it: one page file
    changed (it sets window.klopfBuild to `mark`), the service worker
    written anew with the new digest. Its version."""
    with open(os.path.join(directory, "klopf_page.js"), "a", encoding="utf-8") as out:
        out.write(f"\nwindow.klopfBuild = {mark};\n")
    subprocess.run([shutil.which("cmake") or "cmake", f"-DSITE_DIR={directory}",
                    f"-DTEMPLATE={os.path.join(SOURCE_DIR, 'web', 'sw.js.in')}",
                    f"-DOUTPUT={os.path.join(directory, 'sw.js')}",
                    "-P", os.path.join(SOURCE_DIR, "web", "make_service_worker.cmake")], check=True)
    return version_of(directory)


class Hosting(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="klopf-hosting-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def start_program(self, page, what):
        page.wait_state("ready", READY_S, f"the start screen after {what}")
        self.assertTrue(page.browser.js("return crossOriginIsolated;"), f"isolated after {what}")
        page.browser.click("screen")
        page.wait_state("running", 10, f"the program started after {what}")
        page.browser.wait_for("klopfPage.framesDrawn > 0", 10, f"the program's first frame after {what}")

    def wait_for_version(self, page, version, what):
        """Until the service worker of the page's scope is active with `version`
        and has kept the site in its cache."""
        page.browser.wait_for(f"""(async () => {{
            const registration = await navigator.serviceWorker.getRegistration();
            if (!registration || registration.installing || registration.waiting || !registration.active ||
                registration.active.state !== 'activated') return false;
            return (await caches.keys()).some((name) => name.endsWith('{version}'));
        }})()""", READY_S, what)

    def test_a_host_without_the_headers_gets_to_the_program_on_every_kind_of_visit_and_offline(self):
        with ProgramPage(isolation_headers=False) as page:
            driver = page.browser.driver
            visits = [
                ("the first visit", lambda: page.browser.open(f"{page.site.url}klopfwerk.html")),
                ("a reload", driver.refresh),
                # Ctrl+Shift+R: the service worker is bypassed for this load.
                ("a hard reload", lambda: driver.execute_cdp_cmd("Page.reload", {"ignoreCache": True})),
                ("a second hard reload", lambda: driver.execute_cdp_cmd("Page.reload", {"ignoreCache": True})),
            ]
            for what, visit in visits:
                page.browser.js("if (window.klopfPage) klopfPage.state = 'left';")
                visit()
                self.start_program(page, what)
            page.site.stop()
            page.browser.js("klopfPage.state = 'left';")
            driver.refresh()
            self.start_program(page, "a reload without the server")

    def test_a_page_opened_from_a_file_says_at_once_how_to_serve_it(self):
        with ProgramPage() as page:
            # The browser refuses the page's preload of the program and its
            # manifest from a file.
            page.expect_console_error("from origin 'null' has been blocked by CORS policy")
            page.expect_console_error("file:///")
            page.browser.open("file://" + os.path.join(site_dir(), "klopfwerk.html"))
            shown = page.browser.wait_for(
                "window.klopfPage && klopfPage.state === 'failed' && document.getElementById('message').textContent",
                5, "the explanation")
            for part in ("opened from a file", "Cross-Origin-Opener-Policy: same-origin",
                         "Cross-Origin-Embedder-Policy: require-corp", "make serve-web"):
                self.assertIn(part, shown)
            self.assertFalse(page.browser.js("return document.getElementById('overlay').hidden;"))

    def test_on_a_caching_host_a_new_build_is_in_use_by_the_second_visit(self):
        site = os.path.join(self.root, "site")
        first = copy_site(site)
        with ProgramPage(site=Site(isolation_headers=False, directory=site, cache_control=CACHING)) as page:
            page.browser.open(f"{page.site.url}klopfwerk.html")
            page.wait_state("ready", READY_S, "the first build")
            self.wait_for_version(page, first, "the first build kept")
            second = change_build(site, 2)
            self.assertNotEqual(second, first)
            page.browser.js("klopfPage.state = 'left';")
            page.browser.open(f"{page.site.url}klopfwerk.html")
            page.wait_state("ready", READY_S, "the first visit after the change")
            self.wait_for_version(page, second, "the new build kept, at the first visit after the change")
            # The old build's page, run while the new one took over: Start again loads the new one.
            self.assertIsNone(page.browser.js("return window.klopfBuild;"))
            self.start_program(page, "the first visit after the change")
            page.browser.click("break-button")
            page.wait_state("ended", 10, "the end by the Break button")
            page.browser.click("restart")
            page.wait_state("ready", READY_S, "the start screen of the new build after Start again")
            self.assertEqual(page.browser.js("return window.klopfBuild;"), 2, "the new build's page after Start again")
            page.browser.js("klopfPage.state = 'left';")
            page.browser.open(f"{page.site.url}klopfwerk.html")
            page.wait_state("ready", READY_S, "the second visit after the change")
            self.assertEqual(page.browser.js("return window.klopfBuild;"), 2, "the new build's page in use")
            self.start_program(page, "the update")
            self.assertEqual(page.browser.js("return caches.keys();"), [f"klopfwerk {page.site.url} {second}"],
                             "the old build's cache put away")

    def test_two_copies_on_one_origin_each_updated_in_turn_both_work_offline(self):
        copies = {name: os.path.join(self.root, name) for name in ("klopfwerk", "other")}
        versions = {name: copy_site(directory) for name, directory in copies.items()}
        with open(os.path.join(self.root, "index.html"), "w", encoding="utf-8") as out:
            out.write("<!doctype html><title>pages</title>\n")
        with ProgramPage(site=Site(isolation_headers=False, directory=self.root, cache_control=CACHING)) as page:
            def visit(name, what):
                page.browser.js("if (window.klopfPage) klopfPage.state = 'left';")
                page.browser.open(f"{page.site.url}{name}/klopfwerk.html")
                page.wait_state("ready", READY_S, f"{name}: {what}")

            for name in copies:
                visit(name, "the first visit")
                self.wait_for_version(page, versions[name], f"{name}: its first build kept")
            for mark, name in enumerate(copies, start=2):
                versions[name] = change_build(copies[name], mark)
                for what in ("the first visit after its change", "the second visit after its change"):
                    visit(name, what)
                    self.wait_for_version(page, versions[name], f"{name}: its new build kept, at {what}")
            page.site.stop()
            for mark, name in enumerate(copies, start=2):
                visit(name, "a visit without the server")
                self.assertEqual(page.browser.js("return window.klopfBuild;"), mark, f"{name}: its own new build")
                self.start_program(page, f"{name}: a visit without the server")


if __name__ == "__main__":
    unittest.main()
