"""The web page in headless Chromium, for the page's tests (tests/web) and benchmark (bench/web).

A local HTTP server serves the page's folder with the strict Content-Security-Policy the page
is made for (CSP), records what is asked of it, and can refuse every request as a network that
is down would; Debian's
chromium runs headless through chromium-driver (WebDriver) and its DevTools protocol, with
the background throttling a visitor's browser has; a probe injected before the page's own
scripts counts the pictures put on the canvas, hashes the picture that follows each title
change, and keeps the page's timers and changes of visibility. chromium-driver and Chromium
run in a session environment of their own (x_session.session_environment): no display, session
bus or runtime directory of a desktop the tests are run from reaches them.
"""

import contextlib
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading

from x_session import session_environment

# Runs before any script of the page. Every putImageData is a picture: its count and time
# are kept. The picture put next after document.title is set is read back from the canvas
# and hashed (SHA-256 of its R, G, B bytes), with the title that was set. Every timer the page
# sets is counted (timersSet) and kept until it fires or is cleared (timers); each change of
# visibility is kept with its time and the count of pictures by then (visibility), and each
# breach of the Content-Security-Policy (blocked).
PROBE = r"""
(() => {
  const probe = { puts: 0, times: [], shots: [], titleSet: null, pending: 0,
                  timersSet: 0, timers: new Set(), visibility: [], blocked: [] };
  window.__probe = probe;
  document.addEventListener("securitypolicyviolation", (e) => {
    probe.blocked.push(`${e.violatedDirective}: ${e.blockedURI}`);
  });
  const setTimer = window.setTimeout, clearTimer = window.clearTimeout;
  window.setTimeout = function (callback, ...rest) {
    probe.timersSet += 1;
    const id = setTimer.call(window, (...args) => {
      probe.timers.delete(id);
      return typeof callback === "function" ? callback(...args) : undefined;
    }, ...rest);
    probe.timers.add(id);
    return id;
  };
  window.clearTimeout = function (id) { probe.timers.delete(id); return clearTimer.call(window, id); };
  for (const name of ["setInterval", "requestAnimationFrame"]) {
    const original = window[name];
    window[name] = function (...args) { probe.timersSet += 1; return original.apply(window, args); };
  }
  document.addEventListener("visibilitychange", () => {
    probe.visibility.push([performance.now(), document.visibilityState, probe.puts]);
  });
  const title = Object.getOwnPropertyDescriptor(Document.prototype, "title");
  Object.defineProperty(Document.prototype, "title", {
    configurable: true, enumerable: title.enumerable,
    get() { return title.get.call(this); },
    set(text) { title.set.call(this, text); probe.titleSet = String(text); },
  });
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    probe.puts += 1;
    probe.times.push(performance.now());
    if (probe.titleSet === null) return;
    const shot = { title: probe.titleSet, picture: probe.puts, hash: null, opaque: null };
    probe.titleSet = null;
    probe.shots.push(shot);
    const read = window.__hashCanvas(this.canvas);
    probe.pending += 1;
    read.then((r) => { shot.hash = r.hash; shot.opaque = r.opaque; probe.pending -= 1; });
  };
  // The canvas's pixels now, hashed later: { hash, opaque }.
  window.__hashCanvas = (canvas) => {
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array((data.length / 4) * 3);
    let opaque = true;
    for (let i = 0, j = 0; i < data.length; i += 4) {
      rgb[j++] = data[i]; rgb[j++] = data[i + 1]; rgb[j++] = data[i + 2];
      if (data[i + 3] !== 255) opaque = false;
    }
    return crypto.subtle.digest("SHA-256", rgb).then((h) => ({
      opaque,
      hash: Array.from(new Uint8Array(h), (b) => b.toString(16).padStart(2, "0")).join(""),
    }));
  };
})();
"""


class Failure(Exception):
    """A check failed; the message says which, in one line."""


PACKAGES = {"chromium": "chromium", "chromedriver": "chromium-driver"}


def need(program):
    """The path of a program on PATH; a Failure naming it when it is missing."""
    path = shutil.which(program)
    if path is None:
        raise Failure(f"{program} is not on PATH (Debian package {PACKAGES[program]})")
    return path


def webdriver_module():
    try:
        from selenium import webdriver  # noqa: PLC0415 - a missing package is a named failure
    except ImportError:
        raise Failure(f"{sys.executable} has no selenium (Debian package python3-selenium)")
    return webdriver


# The policy the page is made to work under: its own files only, and WebAssembly compiled.
CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                      ".wasm": "application/wasm", ".png": "image/png",
                      ".webmanifest": "application/manifest+json",
                      "": "application/octet-stream"}

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.server.refusing:
            self.close_connection = True  # no answer at all: the network is down
            return
        self.server.asked.append(self.path)
        super().do_GET()

    def end_headers(self):
        if self.server.csp:
            self.send_header("Content-Security-Policy", self.server.csp)
        super().end_headers()


class _Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):  # a browser gone mid-answer
            super().handle_error(request, client_address)


@contextlib.contextmanager
def serve(folder, csp=CSP):
    """An HTTP server on a free local port serving `folder` with the policy `csp` (None: no
    policy); yields it (.url, .asked, and .refusing, which set true refuses every request)."""
    handler = functools.partial(_Handler, directory=folder)
    server = _Server(("127.0.0.1", 0), handler)
    server.asked = []
    server.csp = csp
    server.refusing = False
    server.url = f"http://127.0.0.1:{server.server_address[1]}/polyhedra.html"
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server
    finally:
        server.shutdown()
        server.server_close()
        thread.join(timeout=10)


# Switches chromedriver adds that a visitor's browser does not have: without them a hidden or
# covered page's timers are throttled as they are for the visitor.
NOT_A_VISITORS = ["disable-background-timer-throttling", "disable-backgrounding-occluded-windows"]


@contextlib.contextmanager
def chromium(extra_flags=(), before_page=PROBE, window=(700, 800), ratio=1, phone=None,
             minimum_font=None, page_load="normal"):
    """Headless Chromium through chromium-driver; `before_page` runs before each page's scripts.

    `window` is the window's size in CSS pixels and `ratio` the device pixel ratio; `phone`,
    (width, height, ratio) in CSS pixels, emulates a phone of that screen with touch instead.
    `minimum_font` is the visitor's smallest font size in CSS pixels, as large-text settings
    make it; `page_load` is WebDriver's page load strategy ("none": get() does not wait).
    """
    webdriver = webdriver_module()
    binary = need("chromium")
    driver_path = need("chromedriver")
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    options.add_experimental_option("excludeSwitches", NOT_A_VISITORS)
    options.page_load_strategy = page_load
    if minimum_font:
        options.add_experimental_option("prefs", {"webkit.webprefs.minimum_font_size": minimum_font})
    if phone:
        width, height, phone_ratio = phone
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": phone_ratio,
                              "touch": True, "mobile": True}})
    for flag in ("--headless=new", f"--window-size={window[0]},{window[1]}",
                 f"--force-device-scale-factor={ratio}",
                 "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                 *extra_flags):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    from selenium.webdriver.chrome.service import Service  # noqa: PLC0415
    folder = tempfile.mkdtemp(prefix="polyhedra-browser.", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        service = Service(driver_path, env=session_environment(folder))
        driver = webdriver.Chrome(service=service, options=options)
    except BaseException:
        shutil.rmtree(folder, ignore_errors=True)
        raise
    try:
        _check_visitors_switches(driver)
        driver.set_page_load_timeout(30)
        driver.set_script_timeout(30)
        if before_page:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before_page})
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(folder, ignore_errors=True)


def _check_visitors_switches(driver):
    """A Failure when this browser was started with a switch a visitor's browser has not."""
    pid = driver.service.process.pid
    browsers = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                arguments = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if parent == pid:
            browsers.append(arguments)
    if not browsers:
        raise Failure("chromedriver started no browser process that this test can see")
    for arguments in browsers:
        kept = [a for a in arguments if a.lstrip("-") in NOT_A_VISITORS]
        if kept:
            raise Failure(f"the browser runs with {kept}, which a visitor's has not")


def wait_for(driver, what, condition, timeout=10):
    """Waits until `condition(driver)` is true; a Failure saying `what` did not happen."""
    from selenium.webdriver.support.ui import WebDriverWait  # noqa: PLC0415
    from selenium.common.exceptions import TimeoutException  # noqa: PLC0415
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.02).until(condition)
    except TimeoutException:
        raise Failure(f"after {timeout} s, {what}")


def console_errors(driver):
    """The console's error entries since the last call."""
    return [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
