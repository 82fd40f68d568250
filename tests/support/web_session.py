"""The programs' web pages in a real browser, for the browser tests, the web
benchmarks and the README's screenshots: the site served on a loopback port
picked here, Debian's chromium driven through chromium-driver, the headless
device's records of the same keys for comparison.

Everything started here is stopped again by close() (or the with block):
the browser, its driver, the server and their temporary directories.

Settings (environment): KLOPF_WEB_SITE (the site directory of the web
build), KLOPF_HOST_BIN (the directory of this machine's programs and data
files), KLOPF_CHROMIUM (the browser; else chromium on PATH),
KLOPF_CHROMEDRIVER (else chromedriver on PATH).
"""
import base64
import io
import json
import os
import shutil
import subprocess
import tempfile
import time

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVE_WEB = os.path.join(SOURCE_DIR, "scripts", "serve-web")

# Debian's launcher script of chromium starts this, its real binary.
DEBIAN_CHROMIUM = "/usr/lib/chromium/chromium"
CHROMIUM_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
]


class SetupError(Exception):
    """Something the tests need is missing; the message says what."""


def site_dir():
    return os.environ.get("KLOPF_WEB_SITE") or os.path.join(SOURCE_DIR, "build-web", "site")


def host_bin():
    return os.environ.get("KLOPF_HOST_BIN") or os.path.join(SOURCE_DIR, "build-web", "host", "bin")


def chromium_binary():
    chosen = os.environ.get("KLOPF_CHROMIUM")
    if chosen:
        return chosen
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if not found:
            continue
        with open(found, "rb") as start:
            is_script = start.read(2) == b"#!"
        # The launcher reads the desktop's flag files and checks the processor;
        # the tests want the browser with their flags only.
        if is_script and os.path.exists(DEBIAN_CHROMIUM):
            return DEBIAN_CHROMIUM
        return found
    raise SetupError("no chromium found: install Debian's chromium (scripts/install-deps web) or set KLOPF_CHROMIUM")


def chromedriver_binary():
    found = os.environ.get("KLOPF_CHROMEDRIVER") or shutil.which("chromedriver")
    if not found:
        raise SetupError("no chromedriver found: install Debian's chromium-driver or set KLOPF_CHROMEDRIVER")
    return found


class Site:
    """scripts/serve-web on a free loopback port, until stop()."""

    def __init__(self, isolation_headers=True, directory=None, cache_control=None):
        self.directory = directory or site_dir()
        if not directory and not os.path.isfile(os.path.join(self.directory, "klopfwerk.html")):
            raise SetupError(f"no pages in {self.directory}: build them with make web")
        command = [SERVE_WEB, self.directory, "--port", "0"]
        if not isolation_headers:
            command.append("--without-isolation-headers")
        if cache_control is not None:
            command += ["--cache-control", cache_control]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            problem = self.process.stderr.read()
            self.stop()
            raise SetupError(f"the server did not start: {problem}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()


class Browser:
    """Headless chromium with a fresh profile, driven through chromium-driver."""

    def __init__(self, width=1280, height=900):
        self.profile = tempfile.mkdtemp(prefix="klopf-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium_binary()
        for flag in CHROMIUM_FLAGS:
            options.add_argument(flag)
        options.add_argument(f"--user-data-dir={self.profile}")
        options.add_argument(f"--window-size={width},{height}")
        # The browser's sandbox needs user namespaces that root does not get.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.console_entries = []
        try:
            self.driver = webdriver.Chrome(service=Service(chromedriver_binary()), options=options)
        except WebDriverException as error:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise SetupError(f"chromium cannot be started: {error.msg}") from error

    def emulate_screen(self, width, height, scale=1):
        """From the next page on: a page of exactly width x height CSS pixels
        (a laptop's screen, say), whatever the browser's own bars take."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})

    def emulate_phone(self, width, height, scale=3, insets=None):
        """From the next page on: a phone's screen of width x height CSS
        pixels at `scale` device pixels each, with a touch screen, and the
        safe-area insets `insets` ({"top": 47, ...}, CSS pixels) if given."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": True})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        if insets:
            self.driver.execute_cdp_cmd("Emulation.setSafeAreaInsetsOverride", {"insets": insets})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, timeout, what, interval=0.05):
        """Polls the JavaScript expression `script` until it is truthy; its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.js(f"return ({script});")
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: not within {timeout} s ({script} is {value!r})")
            time.sleep(interval)

    def type(self, *keys):
        actions = ActionChains(self.driver)
        for key in keys:
            actions.send_keys(key)
        actions.perform()

    def press_ctrl_break(self):
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(Keys.PAUSE).key_up(Keys.CONTROL).perform()

    def centre_of(self, selector):
        box = self.js("const b = document.querySelector(arguments[0]).getBoundingClientRect();"
                      "return [b.left + b.width / 2, b.top + b.height / 2];", selector)
        return box[0], box[1]

    def touch(self, selector):
        """A tap of a finger on the middle of the element: touch start, then end."""
        x, y = self.centre_of(selector)
        self.touch_at(x, y)

    def touch_at(self, x, y):
        point = {"x": x, "y": y}
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def click(self, element_id):
        self.driver.find_element("id", element_id).click()

    def canvas(self):
        """The program's picture at its own size (not as scaled on screen)."""
        data_url = self.js("return klopfPage.pictureDataUrl();")
        return Image.open(io.BytesIO(base64.b64decode(data_url.split(",", 1)[1]))).convert("RGB")

    def console(self):
        """Every line the page wrote to the console so far."""
        return [entry["message"] for entry in self.console_log()]

    def console_log(self):
        """Every entry of the browser's log so far: {"level", "message", ...}."""
        self.console_entries.extend(self.driver.get_log("browser"))
        return list(self.console_entries)

    def console_errors(self, expected=()):
        """The errors in the browser's log (faults, uncaught exceptions,
        files that failed to load) but those that contain one of `expected`."""
        return [entry["message"] for entry in self.console_log()
                if entry["level"] == "SEVERE" and not any(text in entry["message"] for text in expected)]

    def screenshot(self, path):
        self.driver.save_screenshot(path)


def differences(image, expected, region=None):
    """How many pixels differ (within region (x, y, width, height)), and the first one."""
    if image.size != expected.size:
        return image.size[0] * image.size[1], f"size {image.size} instead of {expected.size}"
    x0, y0, width, height = region or (0, 0) + expected.size
    a, b = image.load(), expected.load()
    count, first = 0, None
    for y in range(y0, y0 + height):
        for x in range(x0, x0 + width):
            if a[x, y] != b[x, y]:
                count += 1
                if first is None:
                    first = f"({x}, {y}) is {a[x, y]} instead of {b[x, y]}"
    return count, first


class ProgramPage:
    """A program's page in a browser of its own, served by a server of its own.

    Used as a with block, it fails when the browser logged an error that the
    test did not say it expects (expect_console_error)."""

    def __init__(self, isolation_headers=True, width=1280, height=900, site=None):
        self.site = site or Site(isolation_headers)
        self.expected_errors = []
        try:
            self.browser = Browser(width, height)
        except BaseException:
            self.site.stop()
            raise

    def __enter__(self):
        return self

    def __exit__(self, exception_type, *exception):
        try:
            if exception_type is None:
                self.check_console()
        finally:
            self.close()

    def expect_console_error(self, text):
        """An error the test causes on purpose: a log entry that contains `text`."""
        self.expected_errors.append(text)

    def check_console(self):
        errors = self.browser.console_errors(self.expected_errors)
        if errors:
            raise AssertionError("errors in the browser's console:\n" + "\n".join(errors))

    def close(self):
        try:
            self.browser.close()
        finally:
            self.site.stop()

    def open(self, program, query=""):
        self.program = program
        self.browser.open(f"{self.site.url}{program}.html{query}")
        return self.wait_state("ready", 30, "the start screen")

    def start(self, program, query=""):
        """Opens the page and gives the start gesture (a click on the screen)."""
        self.open(program, query)
        self.browser.click("screen")
        # A program that ends at once is seen ended, never running.
        self.browser.wait_for("['running', 'ended'].includes(klopfPage.state)", 10, "the program started")

    def state(self):
        return self.browser.js("return window.klopfPage ? klopfPage.state : 'no page';")

    def wait_state(self, state, timeout, what):
        return self.browser.wait_for(f"window.klopfPage && klopfPage.state === '{state}' && klopfPage.state",
                                     timeout, what)

    def wait_until_shows(self, expected, timeout=15, region=None, what="the picture"):
        """Waits until the canvas shows `expected` (a PIL image), in `region` only if given."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.browser.canvas()
            count, first = differences(shown, expected, region)
            if count == 0:
                return shown
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: {count} pixels differ after {timeout} s, first {first}")
            time.sleep(0.1)

    def page(self, name):
        return self.browser.js(f"return klopfPage.{name};")

    def expect_end_as(self, headless, exit_code, timeout, ended_what, screen_what):
        """Waits for the program's end and checks it against the headless run's:
        exit code, final text screen, and the last picture left on the page."""
        self.wait_state("ended", timeout, ended_what)
        code = self.page("exitCode")
        if code != exit_code:
            raise AssertionError(f"{ended_what}: exit code {code}, not {exit_code}")
        text = self.page("finalText")
        if text != headless.final_print():
            raise AssertionError(f"{ended_what}: the final text screen\n{text!r}\nis not the headless one\n"
                                 f"{headless.final_print()!r}")
        self.wait_until_shows(headless.picture("last"), timeout=2, what=screen_what)


class HeadlessRun:
    """A program on the headless device with a script: what it recorded."""

    def __init__(self, program, script, arguments=(), adapter=None):
        self.record_dir = tempfile.mkdtemp(prefix=f"klopf-{program}-")
        script_file = os.path.join(self.record_dir, "script.txt")
        with open(script_file, "w", encoding="utf-8") as out:
            out.write(script)
        environment = dict(os.environ, KLOPF_DISPLAY="headless", KLOPF_SCRIPT=script_file,
                           KLOPF_RECORD=os.path.join(self.record_dir, "record"))
        if adapter:
            environment["KLOPF_ADAPTER"] = adapter
        program_file = os.path.join(host_bin(), program)
        if not os.access(program_file, os.X_OK):
            raise SetupError(f"{program_file} is missing: build the pages with make web")
        done = subprocess.run([program_file, *arguments], cwd=host_bin(), env=environment, capture_output=True,
                              timeout=120)
        self.exit_code = done.returncode
        self.standard_output = done.stdout.decode("utf-8")
        self.standard_error = done.stderr.decode("utf-8")

    def path(self, name):
        return os.path.join(self.record_dir, "record", name)

    def picture(self, name):
        with Image.open(self.path(f"{name}.png")) as image:
            return image.convert("RGB")

    def text(self, name):
        with open(self.path(name), encoding="utf-8") as source:
            return source.read()

    def final_print(self):
        """What a device that shows the program prints at its end: the rows
        of the final text screen down to the cursor's row."""
        rows = json.loads(self.text("final.json"))["cursor"]["row"]
        return "".join(line + "\n" for line in self.text("screen.txt").splitlines()[:rows])

    def tones(self):
        """tones.log as (ms, frequency) pairs, 0 for off."""
        changes = []
        for line in self.text("tones.log").splitlines():
            at, frequency = line.split()
            changes.append((int(at), 0 if frequency == "off" else int(frequency)))
        return changes

    def remove(self):
        shutil.rmtree(self.record_dir, ignore_errors=True)
