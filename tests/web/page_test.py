#!/usr/bin/python3
"""The web page in headless Chromium, one case per run.

  page_test.py --page DIR --render POLYHEDRA_RENDER [--axe AXE_MIN_JS] CASE

DIR holds the page's files; POLYHEDRA_RENDER is the native tool, whose pictures the canvas
must equal bit for bit; AXE_MIN_JS is axe-core, for the case axe. Each case runs with the
browser's background throttling as a visitor has it, the page served with a strict
Content-Security-Policy (browser.CSP). With --screenshots, the cases save what they looked at
there. Cases:
  load               the page and what assistive technology is told of it, the hint about
                     Escape, no console error and nothing the policy blocks, the program and
                     its WebAssembly asked for at once and nothing but the page's files, the
                     pictures of the angles reached, and the frame rate over 5 s
  keys               slider keys as on the desktop: titles, focus, the picture after each read,
                     the angles beside the sliders; a drag and a held key are read out once,
                     the final angles, when the thumb is let go
  escape             Escape held ends the program; the page says so and starts again
  pause              with reduced motion asked for, the first picture and Play, and nothing
                     drawn and no timer until Play; Pause and Play go on from the same angles;
                     Escape ends a paused program; the focus ring stays off the picture
  paused             paused, a slider change shows the picture of the new angles, the title and
                     the live region, and the page stays paused; a change of ratio and of size
                     draws that picture again at the new size, exactly
  hidden             nothing is drawn while another tab is in front, and no burst on return
  scales             at device pixel ratios 1, 1.25, 1.5, 2 and 3, then after a change of
                     ratio (as browser zoom makes) and in a box of another shape: the picture
                     640 CSS pixels wide, drawn at the device's resolution, and on the screen
                     exactly polyhedra-render's picture at that scale, centred on black, crisp
                     and evenly wide
  phone              the same on phones with touch, upright and held sideways, and 280 CSS
                     pixels wide with large text: the page opens at its top, the whole picture
                     in view (the viewport's width upright, the controls beside it sideways),
                     no sideways scrolling, targets 44 CSS pixels high; a touch drag read out
                     once, the final angles
  loading            on a slow network, text from the first paint on, then the WebAssembly's
                     progress, and the program once it has arrived
  offline            the web app manifest and its icons, nothing that keeps the page from
                     being installed; after one visit the page starts and animates with the
                     network down; a file changed on the server is taken, and a new version's
                     cache replaces the old one
  axe                axe-core's WCAG 2.2 A and AA rules and target-size find nothing, on a
                     laptop, on phones upright and sideways and with large text, running,
                     paused, paused after a slider change and ended; loading and failed
  no-webassembly     with WebAssembly disabled by a flag, one line and nothing else
  no-canvas-context  with no 2D context for canvases, one line and nothing else
  file               opened as a file rather than served, one line and nothing else
  no-wasm            with polyhedra.wasm missing from the server, one line and nothing else
Exit status 0 when the case passes, 1 with one line saying what failed.
"""

import argparse
import hashlib
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testing"))
import browser  # noqa: E402
from browser import Failure, wait_for  # noqa: E402

CAPTION = "Icosahedron+Dodecahedron"
PAGE_FILES = ["/polyhedra.html", "/polyhedra.js", "/polyhedra.wasm"]  # the program's own
WORKER = "polyhedra-worker.js"
CYCLE = 360  # the free animation's angles repeat after this many pictures


class Reference:
    """polyhedra-render's pictures, as SHA-256 of their R, G, B bytes."""

    def __init__(self, tool):
        self.tool = tool
        self.cache = {}
        self.work = tempfile.mkdtemp(prefix="polyhedra-web-")

    def _render(self, angles, frames):
        pattern = os.path.join(self.work, "%s-%%04d.png" % "-".join(map(str, angles)))
        subprocess.run([self.tool, "--angles", ",".join(map(str, angles)), "--frames",
                        str(frames), "--png", pattern], check=True, timeout=120)
        return [rgb_hash(pattern % k) for k in range(1, frames + 1)]

    def free(self, picture):
        """The hash of the free animation's picture number `picture` (from 1)."""
        if "free" not in self.cache:
            self.cache["free"] = self._render((0, 0, 0), CYCLE)
        return self.cache["free"][(picture - 1) % CYCLE]

    def at(self, angles):
        """The hash of the picture of these angles."""
        if angles not in self.cache:
            self.cache[angles] = self._render(angles, 1)[0]
        return self.cache[angles]

    def scaled(self, angles, scale):
        """The picture of these angles at `scale`, as a PIL image."""
        from PIL import Image  # noqa: PLC0415
        png = os.path.join(self.work, "%s-at-%r.png" % ("-".join(map(str, angles)), scale))
        subprocess.run([self.tool, "--angles", ",".join(map(str, angles)), "--scale", repr(scale),
                        "--png", png], check=True, timeout=120)
        with Image.open(png) as image:
            return image.convert("RGB")


def free_angles(picture):
    """The angles the free animation's picture number `picture` (from 1) shows."""
    k = picture - 1
    return 2 * k % 360, k % 360, 3 * k % 360


def rgb_hash(png):
    try:
        from PIL import Image  # noqa: PLC0415
    except ImportError:
        raise Failure(f"{sys.executable} has no PIL (Debian package python3-pil)")
    with Image.open(png) as image:
        if image.size != (640, 480):
            raise Failure(f"{png} is {image.size}, not 640 x 480")
        return hashlib.sha256(image.convert("RGB").tobytes()).hexdigest()


def angles_of(title):
    """(ax, ay, az) from "ax:1,ay:2,az:3"."""
    parts = dict(p.split(":") for p in title.split(","))
    return int(parts["ax"]), int(parts["ay"]), int(parts["az"])


def check(condition, message):
    if not condition:
        raise Failure(message)


def page_files(folder):
    """The page's files as its service worker keeps them, and the worker itself."""
    path = os.path.join(folder, WORKER)
    check(os.path.isfile(path), f"{path} is missing")
    with open(path, encoding="utf-8") as f:
        found = re.search(r"^const FILES = (\[.*\]);$", f.read(), re.M)
    check(found, f"{path} lists no FILES")
    return json.loads(found.group(1)) + [WORKER]


def screenshot(driver, args, name):
    """Saves what the page shows now as NAME.png in --screenshots, when given."""
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
        driver.save_screenshot(os.path.join(args.screenshots, name + ".png"))


def page_copy(folder, leave_out=()):
    """A copy of the page's folder that a case may change, without the files `leave_out`."""
    copy = tempfile.mkdtemp(prefix="polyhedra-page-")
    for name in os.listdir(folder):
        if name not in leave_out:
            shutil.copy(os.path.join(folder, name), copy)
    return copy


def probe(driver, expression):
    return driver.execute_script(f"return window.__probe.{expression}")


def open_page(driver, server):
    driver.get(server.url)
    wait_for(driver, "no picture was put on the canvas", lambda d: probe(d, "puts") >= 1)


def read_canvas(driver):
    """The canvas's pixels now and the number of pictures put by then: {hash, opaque, n}."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const n = window.__probe.puts;
        window.__hashCanvas(document.querySelector("canvas")).then((r) => done({...r, n}));
    """)


def check_no_console_error(driver):
    errors = browser.console_errors(driver)
    check(not errors, f"console errors: {errors}")


def check_shots(driver, reference):
    """Each picture put right after the title was set shows the angles the title shows."""
    wait_for(driver, "canvas reads still pending", lambda d: probe(d, "pending") == 0)
    shots = probe(driver, "shots")
    for shot in shots:
        check(shot["opaque"], f"picture {shot['picture']} is not opaque")
        if shot["title"] == CAPTION:
            want = reference.free(shot["picture"])
        else:
            want = reference.at(angles_of(shot["title"]))
        check(shot["hash"] == want,
              f"picture {shot['picture']}, after the title {shot['title']!r}, is not "
              "polyhedra-render's picture of those angles")
    return shots


def case_load(server, reference, args):
    with browser.chromium() as driver:
        open_page(driver, server)
        layout = driver.execute_script("""
            const c = document.querySelector("main canvas");
            const s = [...document.querySelectorAll("main input")];
            return {heading: document.querySelector("main h1").textContent,
                    title: document.title, width: c.width, height: c.height,
                    description: document.querySelector("meta[name=description]").content,
                    sliders: s.map((e) => [e.type, e.min, e.max, e.step, e.value,
                                           e.getAttribute("aria-valuetext"),
                                           [...e.labels].map((l) => l.textContent).join(),
                                           e.nextElementSibling.textContent]),
                    pause: document.querySelector("main button").textContent};
        """)
        check(layout["heading"] == CAPTION and layout["title"] == CAPTION,
              f"the heading and the title are {layout['heading']!r}, {layout['title']!r}")
        check((layout["width"], layout["height"]) == (640, 480),
              f"the canvas is {layout['width']} x {layout['height']}")
        check(layout["description"].startswith("Polyhedra: an animation of a regular icosahedron"),
              f"the page's description is {layout['description']!r}")
        want = [["range", "0", "360", "1", "0", "0 degrees", axis, "0\u00b0"] for axis in "xyz"]
        check(layout["sliders"] == want, f"the sliders are {layout['sliders']}")
        check(layout["pause"] == "Pause", f"the button says {layout['pause']!r}, not Pause")
        hint = driver.execute_script("return document.querySelector('main .controls').innerText")
        check("Hold Esc to end the page." in hint, f"the controls say {hint!r}: no word of Esc")
        check_accessible_tree(driver)

        # Pictures read at moments spread over two seconds, each the free animation's, while
        # the mouse moves over the canvas: its events cost loop iterations and add no steps.
        from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415
        canvas = driver.find_element("css selector", "main canvas")
        for k in range(8):
            ActionChains(driver).move_to_element_with_offset(canvas, 40 * k - 150, 20 * k - 100) \
                .perform()
            before = probe(driver, "puts")
            wait_for(driver, "the animation stopped", lambda d: probe(d, "puts") >= before + 5)
            read = read_canvas(driver)
            check(read["opaque"], f"picture {read['n']} is not opaque")
            check(read["hash"] == reference.free(read["n"]),
                  f"the canvas after {read['n']} pictures is not polyhedra-render's picture "
                  f"{read['n']} from angles 0,0,0")
        check_shots(driver, reference)

        # The frame rate over 5 s, from the times of the pictures themselves.
        start = probe(driver, "times.at(-1)")
        wait_for(driver, "5 s of pictures did not pass",
                 lambda d: probe(d, "times.at(-1)") > start + 5000, timeout=15)
        times = probe(driver, "times")
        shown = [t for t in times if start <= t <= start + 5000]
        count = len(shown) - 1
        # The cadence is judged by the median time between pictures, which a machine busy with
        # other work stretches only now and then, and by a few milliseconds a gap when it is
        # very busy (18.7 a second seen with every CI stage at once): 18 to 21 still fails a
        # wrong interval or a step taken twice. The plain count over 5 s is printed beside it.
        gaps = sorted(b - a for a, b in zip(shown, shown[1:]))
        rate = 1000 / gaps[len(gaps) // 2]
        print(f"frame rate over 5 s: {rate:.1f} pictures per second from the median gap, "
              f"{count / 5:.1f} counted")
        check(18 <= rate <= 21, f"the frame rate over 5 s is {rate:.1f} pictures per second")

        screenshot(driver, args, "load")
        foreign = driver.execute_script("""
            return performance.getEntriesByType("resource").map((e) => e.name)
                .filter((n) => new URL(n).origin !== location.origin);
        """)
        check(not foreign, f"the page fetched from elsewhere: {foreign}")
        served = {"/" + name for name in page_files(args.page)}
        asked = set(server.asked)
        check(set(PAGE_FILES) <= asked <= served,
              f"the page asked for {sorted(asked)}, its files are {sorted(served)}")
        check_fetched_at_once(driver)
        check_no_console_error(driver)
        blocked = probe(driver, "blocked")
        check(not blocked, f"under {browser.CSP!r} the browser blocked {blocked}")


def check_accessible_tree(driver):
    """What Chromium tells assistive technology of the canvas, the sliders and the button."""
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]

    def told(node):
        properties = {p["name"]: p["value"].get("value") for p in node.get("properties", [])}
        return (node.get("role", {}).get("value"), node.get("name", {}).get("value"),
                node.get("description", {}).get("value"), properties.get("roledescription"))

    shown = [told(n) for n in nodes if not n.get("ignored")
             and n.get("role", {}).get("value") in ("image", "slider", "button", "status")]
    slider = "Angle in degrees, 0 to 360. The animation carries on turning from the angle set."
    want = [("image", "Icosahedron and dodecahedron",
             "An animation, twenty pictures a second: a white wireframe regular icosahedron "
             "turning about the x, y and z axes, with its dual, a red wireframe dodecahedron, "
             "inside it.", "animation"),
            *[("slider", f"Rotation about {axis}", slider, None) for axis in "xyz"],
            ("button", "Pause", None, None), ("status", "", None, None)]
    check(shown == want, f"assistive technology is told {shown}")


def check_fetched_at_once(driver):
    """The program and its WebAssembly were both asked for before either had arrived."""
    fetched = driver.execute_script("""
        const of = (name) => performance.getEntriesByName(new URL(name, location).href)[0];
        return [of("polyhedra.js"), of("polyhedra.wasm")].map(
            (e) => e && {start: e.startTime, end: e.responseEnd});
    """)
    check(all(fetched), f"the resource timings are {fetched}")
    script, wasm = fetched
    check(wasm["start"] < script["end"] and script["start"] < wasm["end"],
          f"polyhedra.js ({script}) and polyhedra.wasm ({wasm}) were fetched one after another")


def case_keys(server, reference, args):
    from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415
    from selenium.webdriver.common.keys import Keys  # noqa: PLC0415

    with browser.chromium() as driver:
        open_page(driver, server)

        def focused():
            return driver.execute_script("return document.activeElement.id")

        check(focused() == "slider-1", f"{focused()!r} has the focus at start, not slider 1")
        steps = [  # key, focus after it, title after it
            (Keys.ARROW_RIGHT, "slider-1", "ax:1,ay:0,az:0"),
            (Keys.ARROW_RIGHT, "slider-1", "ax:2,ay:0,az:0"),
            (Keys.ARROW_LEFT, "slider-1", "ax:1,ay:0,az:0"),
            (Keys.PAGE_UP, "slider-1", "ax:11,ay:0,az:0"),
            (Keys.PAGE_DOWN, "slider-1", "ax:1,ay:0,az:0"),
            (Keys.ARROW_UP, "slider-1", "ax:2,ay:0,az:0"),
            (Keys.ARROW_DOWN, "slider-1", "ax:1,ay:0,az:0"),
            (Keys.END, "slider-1", "ax:360,ay:0,az:0"),
            (Keys.TAB, "slider-2", None),
            (Keys.PAGE_UP, "slider-2", "ax:360,ay:10,az:0"),
            (Keys.TAB, "slider-3", None),
            (Keys.END, "slider-3", "ax:360,ay:10,az:360"),
            (Keys.PAGE_UP, "slider-3", "ax:360,ay:10,az:360"),  # at the end: read all the same
            (Keys.SHIFT + Keys.TAB, "slider-2", None),
            (Keys.HOME, "slider-2", "ax:360,ay:0,az:360"),
            (Keys.SHIFT + Keys.TAB, "slider-1", None),
            (Keys.HOME, "slider-1", "ax:0,ay:0,az:360"),
        ]
        for key, focus, title in steps:
            shots = len(probe(driver, "shots"))
            if key.startswith(Keys.SHIFT):
                ActionChains(driver).key_down(Keys.SHIFT).send_keys(key[1:]) \
                    .key_up(Keys.SHIFT).perform()
            else:
                ActionChains(driver).send_keys(key).perform()
            check(focused() == focus, f"{focused()!r} has the focus, not {focus}")
            if title is None:
                continue
            wait_for(driver, f"the title is {driver.title!r}; no picture followed {title!r}",
                     lambda d: d.title == title and len(probe(d, "shots")) > shots)
            wait_for(driver, f"the live region does not say {title!r}", lambda d: d.execute_script(
                "return document.querySelector('[aria-live]').textContent") == title)
            shown = driver.execute_script(
                "return document.activeElement.nextElementSibling.textContent")
            value = angles_of(title)["slider-1 slider-2 slider-3".split().index(focus)]
            check(shown == f"{value}\u00b0", f"beside {focus} the page shows {shown!r}")
        # A drag of slider 3's thumb towards the middle, step by step, and a held Right key on
        # slider 1: the title follows the thumb, and the live region reads out the final
        # angles, once, when the thumb is let go.
        check_read_out_once(driver, "a drag of slider 3", drag_slider_3)
        check_read_out_once(driver, "a held Right key", hold_right)
        shots = check_shots(driver, reference)
        print(f"{len(shots)} pictures after a title change equal polyhedra-render's")
        check_no_console_error(driver)


def check_read_out_once(driver, what, hold):
    """`hold(driver)` moves a thumb and lets it go, and returns the title it leaves: the title
    follows, and the live region reads out that title once and nothing else."""
    driver.execute_script("""
        window.__said = [];
        window.__listener?.disconnect();
        window.__listener = new MutationObserver(() => __said.push(
            document.querySelector("[aria-live]").textContent));
        __listener.observe(document.querySelector("[aria-live]"),
                           {childList: true, characterData: true, subtree: true});
    """)
    before = len(probe(driver, "shots"))
    value = hold(driver)
    wait_for(driver, f"the title did not follow {what}",
             lambda d: d.title == value and len(probe(d, "shots")) > before)
    wait_for(driver, f"the live region did not read out the angles after {what}",
             lambda d: d.execute_script("return __said.at(-1)") == value)
    time.sleep(0.3)  # room for a late second reading, which must not come
    said = driver.execute_script("return __said")
    titles = {s["title"] for s in probe(driver, "shots")[before:]}
    check(said == [value], f"the live region read out {said} for {what} of {len(titles)} "
          f"titles, not {value!r} once")


def drag_slider_3(driver, touch=False):
    """Drags slider 3's thumb from its right end towards the middle, by mouse or by touch, the
    last step right before the release; the title it leaves."""
    box = driver.execute_script("""
        const r = document.querySelector("#slider-3").getBoundingClientRect();
        return [r.right - 6, r.top + r.height / 2, r.left, r.width];
    """)
    right, y = box[0], box[1]

    def mouse(kind, x, **more):
        driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": "left", "clickCount": 1, **more})

    def finger(kind, x, **more):
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": {"mousePressed": "touchStart", "mouseMoved": "touchMove",
                     "mouseReleased": "touchEnd"}[kind],
            "touchPoints": [] if kind == "mouseReleased" else [{"x": x, "y": y}]})

    move = finger if touch else mouse
    move("mousePressed", right, buttons=1)
    for k in range(1, 12):
        move("mouseMoved", right - 12 * k, buttons=1)
        time.sleep(0.04)
    move("mouseMoved", right - 200, buttons=1)
    move("mouseReleased", right - 200)
    value = driver.execute_script("return document.querySelector('#slider-3').value")
    ax, ay = (driver.execute_script(f"return document.querySelector('#slider-{n}').value")
              for n in (1, 2))
    return f"ax:{ax},ay:{ay},az:{value}"


def hold_right(driver):
    """Holds Right on slider 1 for 21 steps, as a keyboard repeats it every 30 ms, and lets it
    go at once after the last (in the same task); the title it leaves."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const slider = document.querySelector("#slider-1");
        slider.focus();
        const start = Number(slider.value);
        const key = (type, repeat) => slider.dispatchEvent(new KeyboardEvent(type, {
            key: "ArrowRight", code: "ArrowRight", repeat, bubbles: true, cancelable: true}));
        let k = 0;
        const press = () => {
            key("keydown", k > 0);
            if (++k < 21) { setTimeout(press, 30); return; }
            key("keyup", false);
            done(`ax:${start + 21},ay:0,az:${document.querySelector("#slider-3").value}`);
        };
        press();
    """)


def case_escape(server, reference, args):
    from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415
    from selenium.webdriver.common.keys import Keys  # noqa: PLC0415

    with browser.chromium() as driver:
        open_page(driver, server)
        # The title shows angles before the end.
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        wait_for(driver, "the title did not follow a key", lambda d: d.title == "ax:1,ay:0,az:0")
        ActionChains(driver).key_down(Keys.ESCAPE).perform()
        try:
            wait_for(driver, "Escape held did not end the program",
                     lambda d: d.execute_script("return document.querySelector('main.ended')"))
        finally:
            ActionChains(driver).key_up(Keys.ESCAPE).perform()
        ended = driver.execute_script("""
            return {text: document.querySelector("main.ended").innerText,
                    heading: document.querySelector("main.ended h1")?.textContent,
                    canvases: document.querySelectorAll("canvas").length,
                    timers: window.__probe.timers.size,
                    focused: document.activeElement.textContent,
                    described: document.getElementById(document.activeElement
                        .getAttribute("aria-describedby"))?.textContent};
        """)
        check(ended["canvases"] == 0, "the canvas is still in the page after the end")
        check(ended["heading"] == CAPTION, f"the ended page's heading is {ended['heading']!r}")
        check(driver.title == CAPTION, f"after the end the title is {driver.title!r}")
        check(ended["timers"] == 0, f"{ended['timers']} timers still wait after the end")
        check("polyhedra has ended." in ended["text"], f"the page says {ended['text']!r}")
        check(ended["focused"] == "Start again", f"{ended['focused']!r} has the focus")
        check(ended["described"] == "polyhedra has ended.",
              f"Start again is described by {ended['described']!r}")
        driver.find_element("css selector", "main.ended button").click()
        wait_for(driver, "the page did not start again", lambda d: d.execute_script(
            "return document.querySelector('main canvas') !== null && window.__probe.puts >= 1"))
        check(driver.title == CAPTION, f"after the restart the title is {driver.title!r}")
        check(driver.execute_script("return document.activeElement.id") == "slider-1",
              "slider 1 has not the focus after the restart")
        check_shots(driver, reference)
        check_no_console_error(driver)


def puts_over(driver, seconds):
    """The pictures put and the timers set over `seconds`: (puts, timers set, timers waiting)."""
    before = probe(driver, "puts"), probe(driver, "timersSet")
    time.sleep(seconds)
    return (probe(driver, "puts") - before[0], probe(driver, "timersSet") - before[1],
            probe(driver, "timers.size"))


def wait_until_held(driver):
    """Waits until the loop is held: paused, no timer of the page waits, so no picture comes."""
    wait_for(driver, "a timer still waits after Pause", lambda d: probe(d, "timers.size") == 0)


def check_goes_on(driver, reference, what):
    """Pictures come again, each the free animation's next: the angles went on from where
    they stood."""
    before = probe(driver, "puts")
    wait_for(driver, f"no picture after {what}", lambda d: probe(d, "puts") >= before + 3)
    read = read_canvas(driver)
    check(read["hash"] == reference.free(read["n"]),
          f"after {what}, the canvas after {read['n']} pictures is not polyhedra-render's "
          f"picture {read['n']} from angles 0,0,0")


def picture_shot(driver):
    """The picture's part of a screenshot of the page, as PNG bytes and the box it was cut at."""
    import io  # noqa: PLC0415
    from PIL import Image  # noqa: PLC0415
    box = driver.execute_script("""
        const r = document.querySelector("main canvas").getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v * devicePixelRatio));
    """)
    with Image.open(io.BytesIO(driver.get_screenshot_as_png())) as shot:
        return shot.convert("RGB").crop(box).tobytes(), box


def case_pause(server, reference, args):
    from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415
    from selenium.webdriver.common.keys import Keys  # noqa: PLC0415

    with browser.chromium(extra_flags=["--force-prefers-reduced-motion"]) as driver:
        open_page(driver, server)
        button = driver.find_element("css selector", "main button")
        check(button.text == "Play", f"with reduced motion the button says {button.text!r}")
        puts, timers, waiting = puts_over(driver, 2)
        check(probe(driver, "puts") == 1 and puts == 0,
              f"with reduced motion, {probe(driver, 'puts')} pictures in the first 2 s")
        check(timers == 0 and waiting == 0,
              f"while paused the page set {timers} timers, and {waiting} wait")
        read = read_canvas(driver)
        check(read["hash"] == reference.free(1), "the picture shown is not the first")

        # The focus ring of the first slider, which has the focus, stays off the picture.
        focused, box = picture_shot(driver)
        driver.execute_script("document.activeElement.blur()")
        unfocused, _ = picture_shot(driver)
        check(focused == unfocused, f"the focus ring of slider 1 reaches into the picture {box}")

        button.click()
        check(button.text == "Pause", f"after Play the button says {button.text!r}")
        check_goes_on(driver, reference, "Play")
        button.click()
        check(button.text == "Play", f"after Pause the button says {button.text!r}")
        wait_until_held(driver)
        puts, timers, waiting = puts_over(driver, 2)
        check(puts == 0 and timers == 0 and waiting == 0,
              f"while paused: {puts} pictures, {timers} timers set, {waiting} waiting")
        button.send_keys(Keys.SPACE)  # the keyboard plays too
        check_goes_on(driver, reference, "Play from the keyboard")
        check_shots(driver, reference)

        # Escape ends a paused program, with no picture drawn after the pause.
        button.click()
        wait_until_held(driver)
        paused_at = probe(driver, "puts")
        ActionChains(driver).key_down(Keys.ESCAPE).perform()
        try:
            wait_for(driver, "Escape held did not end the paused program",
                     lambda d: d.execute_script("return document.querySelector('main.ended')"))
        finally:
            ActionChains(driver).key_up(Keys.ESCAPE).perform()
        check(probe(driver, "puts") == paused_at,
              f"{probe(driver, 'puts') - paused_at} pictures drawn while paused before the end")
        check_no_console_error(driver)


def case_paused(server, reference, args):
    from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415
    from selenium.webdriver.common.keys import Keys  # noqa: PLC0415

    with browser.chromium(extra_flags=["--force-prefers-reduced-motion"]) as driver:
        open_page(driver, server)
        button = driver.find_element("css selector", "main button")
        check(button.text == "Play", f"with reduced motion the button says {button.text!r}")
        # 30 Right presses on slider 1: the picture of the angles (30, 0, 0), the title and the
        # live region say so, and the animation stays paused.
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT * 30).perform()
        title = "ax:30,ay:0,az:0"
        wait_for(driver, f"paused, the title is {driver.title!r}, not {title!r}",
                 lambda d: d.title == title)
        wait_for(driver, f"paused, the live region does not say {title!r}", lambda d:
                 d.execute_script("return document.querySelector('[aria-live]').textContent")
                 == title)
        wait_for(driver, "paused, no picture followed the title",
                 lambda d: probe(d, "shots") and probe(d, "shots")[-1]["title"] == title)
        check_shots(driver, reference)
        check(button.text == "Play", f"after the slider change the button says {button.text!r}")
        wait_until_held(driver)
        puts, timers, waiting = puts_over(driver, 1)
        check(puts == 0 and waiting == 0,
              f"after the slider change: {puts} pictures, {waiting} timers waiting")
        read = read_canvas(driver)
        check(read["hash"] == reference.at((30, 0, 0)),
              "paused after the slider change, the canvas is not the picture of 30, 0, 0")
        screenshot(driver, args, "paused-after-slider")
        # The ratio changes, then the window's size: the same picture, at the new size.
        for what, metrics, width in [
                ("ratio 2", {"width": 700, "height": 800, "deviceScaleFactor": 2}, 1280),
                ("500 CSS px wide at ratio 2",
                 {"width": 500, "height": 800, "deviceScaleFactor": 2}, 1000)]:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {**metrics, "mobile": False})
            wait_for(driver, f"paused, the canvas did not follow {what}", lambda d:
                     d.execute_script("return document.querySelector('canvas').width") == width)
            check_screen(driver, reference, f"paused, {what}", angles=(30, 0, 0))
        screenshot(driver, args, "paused-resized")
        check(button.text == "Play", f"after the resize the button says {button.text!r}")
        check_no_console_error(driver)


def case_hidden(server, reference, args):
    with browser.chromium() as driver:
        open_page(driver, server)
        wait_for(driver, "the animation did not start", lambda d: probe(d, "puts") >= 5)
        page = driver.current_window_handle
        driver.switch_to.new_window("tab")
        driver.get("about:blank")
        time.sleep(2)
        driver.switch_to.window(page)
        wait_for(driver, "the page was never hidden and shown again",
                 lambda d: len(probe(d, "visibility")) >= 2)
        (hidden, hide, hidden_puts), (shown, show, shown_puts) = probe(driver, "visibility")[:2]
        check((hide, show) == ("hidden", "visible"), f"the page went {hide}, then {show}")
        check(shown - hidden > 1500, f"the page was hidden for only {shown - hidden:.0f} ms")
        check(shown_puts == hidden_puts,
              f"{shown_puts - hidden_puts} pictures drawn while another tab was in front")
        check_goes_on(driver, reference, "the page was shown again")
        # The loop goes on at its cadence: a whole sleep before the first picture, then no
        # two pictures close together.
        after = [t for t in probe(driver, "times") if t > shown][:6]
        gaps = [round(b - a) for a, b in zip([shown] + after, after)]
        check(min(gaps) >= 40, f"after the page was shown again, pictures came {gaps} ms apart")
        check_no_console_error(driver)


COLOURS = {(0, 0, 0), (255, 255, 255), (255, 0, 0)}


def fitting_scale(width, height):
    """The picture's scale in a box of `width` x `height` device pixels, and its size there."""
    scale = min(max(min(width / 640, height / 480), 0.25), 8.0)
    return scale, (math.floor(640 * scale + 0.5), math.floor(480 * scale + 0.5))


def evenly_wide(image, width):
    """The share of the line pixels that lie in a run of exactly `width` pixels across one axis
    or the other: a line crossed along the axis it moves least on is `width` wide at each of its
    pixels, but where lines meet. A picture shown with nearest-neighbour scaling has lines 1
    and 2 pixels wide by turns and scores about 0.65; drawn at the device's resolution, 0.95."""
    from PIL import Image, ImageChops  # noqa: PLC0415
    mask = image.convert("L").point(lambda v: 255 if v else 0)

    def in_exact_runs(m):
        columns, rows = m.size
        data, marked = m.tobytes(), bytearray(columns * rows)
        for y in range(rows):
            for run in re.finditer(rb"\xff+", data[y * columns:(y + 1) * columns]):
                if run.end() - run.start() == width:
                    marked[y * columns + run.start():y * columns + run.end()] = b"\xff" * width
        return Image.frombytes("L", m.size, bytes(marked))

    flip = Image.Transpose.TRANSPOSE
    even = ImageChops.lighter(in_exact_runs(mask), in_exact_runs(mask.transpose(flip)).transpose(flip))
    return even.histogram()[255] / max(1, mask.histogram()[255])


def check_screen(driver, reference, what, angles=None):
    """Pauses the animation and checks the picture as it is on the screen: the canvas holds
    its box's device pixels, and the screen shows there polyhedra-render's picture of `angles`
    (by default those the free animation reached), at the largest scale that fits, centred on
    black. Returns what it measured."""
    import io  # noqa: PLC0415
    from PIL import Image, ImageChops  # noqa: PLC0415
    button = driver.find_element("css selector", "main button")
    if button.text == "Pause":
        button.click()
    wait_until_held(driver)
    shown = driver.execute_script("""
        const c = document.querySelector("main canvas"), r = c.getBoundingClientRect();
        return {box: [r.left, r.top, r.right, r.bottom], css: [r.width, r.height],
                canvas: [c.width, c.height], ratio: devicePixelRatio, puts: __probe.puts};
    """)
    ratio = shown["ratio"]
    box = [round(v * ratio) for v in shown["box"]]
    device = [box[2] - box[0], box[3] - box[1]]
    check(shown["canvas"] == device,
          f"{what}: the canvas holds {shown['canvas']} pixels, its box {device} device pixels")
    with Image.open(io.BytesIO(driver.get_screenshot_as_png())) as shot:
        screen = shot.convert("RGB").crop(box)
    colours = {c for _, c in screen.getcolors(1 << 24)}
    check(colours <= COLOURS, f"{what}: the picture on the screen has {len(colours)} colours, "
          f"{sorted(colours - COLOURS)[:4]} among them")
    scale, size = fitting_scale(*device)
    at = ((device[0] - size[0]) // 2, (device[1] - size[1]) // 2)
    want = Image.new("RGB", tuple(device))
    want.paste(reference.scaled(angles or free_angles(shown["puts"]), scale), at)
    differ = ImageChops.difference(screen, want).getbbox()
    if differ is not None:
        failed = os.path.join(reference.work, "..", "polyhedra-web-%s.png" % re.sub(r"\W+", "-", what))
        screen.save(failed)
        raise Failure(f"{what}: the screen at {box} differs from polyhedra-render's picture "
                      f"{shown['puts']} at scale {scale:g}, centred, within {differ} "
                      f"(the screen's in {os.path.abspath(failed)})")
    even = evenly_wide(screen, max(1, math.floor(scale + 0.5)))
    check(even >= 0.8, f"{what}: only {even:.0%} of the line pixels are in runs of the width")
    print(f"{what}: {shown['css'][0]:g} x {shown['css'][1]:g} CSS px, {device[0]} x {device[1]} "
          f"device px, picture {size[0]} x {size[1]} at scale {scale:g}, on the screen as "
          f"drawn, three colours, {even:.1%} of line pixels evenly wide")
    return shown, scale


def play(driver):
    button = driver.find_element("css selector", "main button")
    if button.text == "Play":
        button.click()


def control_heights(driver):
    return driver.execute_script("""
        return [...document.querySelectorAll("main input, main button")].map(
            (e) => e.getBoundingClientRect().height);
    """)


def case_scales(server, reference, args):
    for ratio in (1, 1.25, 1.5, 2, 3):
        with browser.chromium(window=(1100, 900), ratio=ratio) as driver:
            open_page(driver, server)
            wait_for(driver, "the animation did not start", lambda d: probe(d, "puts") >= 3)
            shown, scale = check_screen(driver, reference, f"ratio {ratio}")
            check(shown["css"] == [640, 480], f"at ratio {ratio} the picture is {shown['css']} "
                  "CSS px, not 640 x 480")
            check(scale == ratio, f"at ratio {ratio} the picture is drawn at scale {scale}")
            heights = control_heights(driver)
            check(min(heights) >= 24, f"at ratio {ratio} the controls are {heights} CSS px high")
            if ratio != 1:
                check_no_console_error(driver)
                continue
            # The ratio changes as browser zoom changes it: the picture follows, 640 CSS px wide.
            # (Played first: a picture drawn again while paused would not be the animation's.)
            play(driver)
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 1100, "height": 900, "deviceScaleFactor": 1.5, "mobile": False})
            wait_for(driver, "the canvas did not follow the ratio 1.5",
                     lambda d: d.execute_script("return document.querySelector('canvas').width")
                     == 960)
            shown, scale = check_screen(driver, reference, "ratio 1 changed to 1.5")
            check(shown["css"] == [640, 480] and scale == 1.5,
                  f"after the change to ratio 1.5, {shown['css']} CSS px at scale {scale}")
            # A box of another shape: the whole picture at the largest scale, centred on black.
            play(driver)
            # (Through the CSSOM, which the page's policy allows, as it does no style element.)
            driver.execute_script("""
                document.querySelector("main").style.setProperty("width", "auto", "important");
                const box = document.querySelector(".picture").style;
                box.setProperty("width", "700px", "important");
                box.setProperty("height", "300px", "important");
                box.setProperty("aspect-ratio", "auto", "important");
            """)
            wait_for(driver, "the canvas did not follow its box",
                     lambda d: d.execute_script("return document.querySelector('canvas').width")
                     == 1050)
            shown, scale = check_screen(driver, reference, "a box of 700 x 300 CSS px")
            check(scale == 450 / 480, f"in a box of 1050 x 450 device px the scale is {scale}")
            check_no_console_error(driver)


# Phones: CSS pixels across and down, the device pixel ratio and the smallest font (large text).
PHONES = [(375, 667, 2, None), (320, 568, 3, None), (667, 375, 2, None), (844, 390, 3, None),
          (280, 653, 2, 24)]


def case_phone(server, reference, args):
    for width, height, ratio, font in PHONES:
        what = f"a phone {width} x {height} at ratio {ratio}" + (f", {font} px text" if font else "")
        with browser.chromium(phone=(width, height, ratio), minimum_font=font) as driver:
            open_page(driver, server)
            wait_for(driver, "the animation did not start", lambda d: probe(d, "puts") >= 3)
            page = driver.execute_script("""
                const box = (e) => { const r = e.getBoundingClientRect();
                                     return [r.left, r.top, r.right, r.bottom]; };
                return {coarse: matchMedia("(pointer: coarse)").matches, width: innerWidth,
                        height: innerHeight, scrollY: scrollY,
                        scrolled: document.documentElement.scrollWidth,
                        font: getComputedStyle(document.querySelector("main h1")).fontSize,
                        picture: box(document.querySelector("main canvas")),
                        controls: [...document.querySelectorAll("main input, main button")]
                            .map(box),
                        viewport: document.querySelector("meta[name=viewport]").content};
            """)
            check(page["coarse"] and page["width"] == width,
                  f"{what}: the emulation gives {page}")
            check(font is None or page["font"] == f"{font}px",
                  f"{what}: the caption's font is {page['font']}")
            check("width=device-width" in page["viewport"], f"the viewport is {page['viewport']}")
            check(page["scrollY"] == 0, f"{what}: the page opens scrolled down by {page['scrollY']}")
            check(page["scrolled"] <= width, f"{what}: the page is {page['scrolled']} CSS px wide")
            left, top, right, bottom = page["picture"]
            check(left >= 0 and top >= 0 and right <= width and bottom <= page["height"],
                  f"{what}: the picture's box {page['picture']} is not all in the viewport")
            if width > height:  # sideways: the controls beside the picture, in view
                check(all(c[0] >= right and c[3] <= page["height"] for c in page["controls"]),
                      f"{what}: the controls {page['controls']} are not beside the picture "
                      f"{page['picture']} and in view")
            screenshot(driver, args, f"phone-{width}x{height}" + (f"-{font}px" if font else ""))
            shown, _ = check_screen(driver, reference, what)
            if width < height:
                check(shown["css"][0] == width, f"{what}: the picture is {shown['css']} CSS px")
            heights = control_heights(driver)
            check(min(heights) >= 44, f"{what}: the controls are {heights} CSS px high")
            if (width, height) == PHONES[0][:2]:
                play(driver)
                check_read_out_once(driver, f"{what}: a touch drag of slider 3",
                                    lambda d: drag_slider_3(d, touch=True))
            check_no_console_error(driver)


SLOW = 50_000 / 8  # bytes a second: a network of 50 kbit/s


def throttle(driver, rate):
    """The browser's network at `rate` bytes a second (None: as fast as it goes)."""
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 0, "downloadThroughput": rate or -1,
        "uploadThroughput": rate or -1})


def case_loading(server, reference, args):
    with browser.chromium(page_load="none") as driver:
        throttle(driver, SLOW)
        driver.get(server.url)
        # The first paint has text, long before the program can have arrived.
        # (At 50 kbit/s the page's HTML takes 0.15 s; a first paint that waits for the style
        # sheet came at 1.7 s, measured.)
        wait_for(driver, "nothing was painted in 4 s at 50 kbit/s", lambda d: d.execute_script(
            "return performance.getEntriesByName('first-contentful-paint').length > 0"), timeout=4)
        painted = driver.execute_script(
            "return performance.getEntriesByName('first-contentful-paint')[0].startTime")
        check(painted < 1000, f"the first paint came {painted:.0f} ms after the start at 50 kbit/s, "
              "not before the style sheet had arrived")
        text = driver.execute_script("return document.body.innerText")
        check("Loading\u2026" in text, f"while loading the page says {text!r}")
        screenshot(driver, args, "loading")
        wait_for(driver, "the WebAssembly's progress is never shown", lambda d: re.search(
            r"Loading\u2026 [1-9][0-9]? %", d.execute_script("return document.body.innerText")),
            timeout=30)
        screenshot(driver, args, "loading-progress")
        check(probe(driver, "puts") == 0, "a picture came before the program had arrived")
        throttle(driver, None)
        wait_for(driver, "the program did not start once the network was fast",
                 lambda d: probe(d, "puts") >= 1, timeout=30)
        check(driver.execute_script("return document.querySelector('main.loading')") is None,
              "the loading text is still there with the program running")
        check_no_console_error(driver)


def cache_names(driver):
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        caches.keys().then(done, (e) => done(String(e)));
    """)


def kept_files(driver):
    """The files the page's cache keeps, by name."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        caches.keys().then((names) => names.length ? caches.open(names[0]) : null)
            .then((cache) => cache ? cache.keys() : [])
            .then((requests) => done(requests.map((r) => new URL(r.url).pathname.slice(1))));
    """)


def check_manifest(driver, folder):
    """The web app manifest as Chromium reads it, its icons, and installability."""
    from PIL import Image  # noqa: PLC0415
    got = driver.execute_cdp_cmd("Page.getAppManifest", {})
    check(not got.get("errors"), f"the manifest has errors: {got.get('errors')}")
    check(got.get("data"), f"the page has no manifest: {got}")
    manifest = json.loads(got["data"])
    want = {"name": CAPTION, "short_name": "Polyhedra", "display": "standalone"}
    check(all(manifest.get(k) == v for k, v in want.items()), f"the manifest is {manifest}")
    check(manifest.get("theme_color") and manifest.get("background_color"),
          f"the manifest gives no theme or background colour: {manifest}")
    sizes = set()
    for icon in manifest.get("icons", []):
        with Image.open(os.path.join(folder, icon["src"])) as image:
            check(f"{image.width}x{image.height}" == icon["sizes"] and image.format == "PNG",
                  f"the icon {icon['src']} is {image.format} {image.size}, not {icon['sizes']}")
        sizes.add(icon["sizes"])
    check({"192x192", "512x512"} <= sizes, f"the manifest's icons are {sorted(sizes)}")
    errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
    check(not errors, f"Chromium would not install the page: {errors}")


def case_offline(server, reference, args):
    folder = server.folder
    with browser.chromium() as driver:
        open_page(driver, server)
        check_manifest(driver, folder)
        files = page_files(folder)
        wait_for(driver, "no service worker took the page", lambda d: d.execute_script(
            "return navigator.serviceWorker.controller !== null"))
        wait_for(driver, "the service worker did not keep the page's files",
                 lambda d: sorted(kept_files(d)) == sorted(files[:-1]))
        [kept] = cache_names(driver)

        # The network goes down, the page is loaded again: it starts and animates.
        server.refusing = True
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        driver.refresh()
        wait_for(driver, "offline, no picture", lambda d: probe(d, "puts") >= 1)
        check_goes_on(driver, reference, "a reload offline")
        screenshot(driver, args, "offline")

        # Back online, a file changed on the server is taken at the next load.
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        server.refusing = False
        html = os.path.join(folder, "polyhedra.html")
        with open(html, encoding="utf-8") as f:
            text = f.read()
        with open(html, "w", encoding="utf-8") as f:
            f.write(text.replace("<title>", '<meta name="changed" content="yes">\n<title>', 1))
        driver.refresh()
        wait_for(driver, "the changed polyhedra.html was not taken", lambda d: d.execute_script(
            "return document.querySelector('meta[name=changed]') !== null"))
        wait_for(driver, "no picture after the changed page", lambda d: probe(d, "puts") >= 1)

        # A new version: its cache alone is kept.
        worker = os.path.join(folder, WORKER)
        with open(worker, encoding="utf-8") as f:
            text = f.read()
        with open(worker, "w", encoding="utf-8") as f:
            f.write(text.replace(kept, kept + "-next", 1))
        driver.refresh()
        wait_for(driver, f"the cache of the new version did not replace {kept}",
                 lambda d: cache_names(d) == [kept + "-next"], timeout=20)
        wait_for(driver, "no picture after the new version", lambda d: probe(d, "puts") >= 1)
        check_no_console_error(driver)


AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"]


def axe_violations(driver, axe_source, targets=True):
    """axe-core's violations in the page now: ["rule: target, ..."]; `targets`: the page has
    controls, which target-size must have checked."""
    if not driver.execute_script("return typeof axe === 'object'"):
        driver.execute_script(axe_source)
    found = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {runOnly: {type: "tag", values: arguments[0]},
                           rules: {"target-size": {enabled: true}}})
            .then((r) => done({violations: r.violations.map((v) => v.id + ": " +
                                  v.nodes.map((n) => n.target.join(" ")).join(", ")),
                               passes: r.passes.map((p) => p.id)}),
                  (e) => done({error: String(e)}));
    """, AXE_TAGS)
    check("error" not in found, f"axe-core failed: {found.get('error')}")
    check(not targets or "target-size" in found["passes"],
          f"axe-core did not run target-size: {found}")
    return found["violations"]


def case_axe(server, reference, args):
    from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415
    from selenium.webdriver.common.keys import Keys  # noqa: PLC0415

    check(args.axe and os.path.isfile(args.axe), f"axe-core is not at {args.axe}")
    with open(args.axe, encoding="utf-8") as f:
        axe_source = f.read()
    found = []
    screens = [("1100 x 900", {"window": (1100, 900)}), ("375 x 667", {"phone": (375, 667, 2)}),
               ("667 x 375", {"phone": (667, 375, 2)}),
               ("280 x 653, 24 px text", {"phone": (280, 653, 2), "minimum_font": 24})]
    for screen, settings in screens:
        with browser.chromium(**settings) as driver:
            open_page(driver, server)
            found += [f"{screen}, running: {v}" for v in axe_violations(driver, axe_source)]
            driver.find_element("css selector", "main button").click()
            found += [f"{screen}, paused: {v}" for v in axe_violations(driver, axe_source)]
            driver.execute_script("document.querySelector('#slider-1').focus()")
            ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
            wait_for(driver, "paused, the title did not follow a key",
                     lambda d: d.title == "ax:1,ay:0,az:0")
            found += [f"{screen}, paused after a slider change: {v}"
                      for v in axe_violations(driver, axe_source)]
            ActionChains(driver).key_down(Keys.ESCAPE).perform()
            try:
                wait_for(driver, "Escape held did not end the program", lambda d: d.execute_script(
                    "return document.querySelector('main.ended')"))
            finally:
                ActionChains(driver).key_up(Keys.ESCAPE).perform()
            found += [f"{screen}, ended: {v}" for v in axe_violations(driver, axe_source)]
            check_no_console_error(driver)
    # While the program loads on a slow network, and when its WebAssembly is missing.
    with browser.chromium(page_load="none") as driver:
        throttle(driver, SLOW)
        driver.get(server.url)
        wait_for(driver, "no loading text", lambda d: d.execute_script(
            "return document.querySelector('main.loading') !== null"))
        found += [f"loading: {v}" for v in axe_violations(driver, axe_source, targets=False)]
    failing = page_copy(args.page, ("polyhedra.wasm",))
    try:
        with browser.serve(failing) as without, browser.chromium() as driver:
            driver.get(without.url)
            check_one_line(driver, "polyhedra: cannot load polyhedra.wasm")
            found += [f"failed: {v}" for v in axe_violations(driver, axe_source, targets=False)]
    finally:
        shutil.rmtree(failing, ignore_errors=True)
    check(not found, "axe-core found " + "; ".join(found))
    print(f"axe-core {json.dumps(AXE_TAGS)} and target-size: no violation at "
          f"{', '.join(s for s, _ in screens)}, running, paused, paused after a slider change "
          "and ended; loading; failed")


def check_one_line(driver, line):
    """The page is a main landmark with the caption as its heading and the line, no more."""
    wait_for(driver, "no failure line in the page",
             lambda d: d.execute_script("return document.querySelector('p.failure')"))
    shown = driver.execute_script("""
        return {line: document.querySelector("p.failure").textContent,
                heading: document.querySelector("main > h1")?.textContent,
                text: document.body.innerText, mains: document.querySelectorAll("main").length,
                children: document.querySelectorAll("body > :not(link[rel=stylesheet])").length,
                canvases: document.querySelectorAll("canvas, input, button").length};
    """)
    check(shown["line"] == line, f"the page says {shown['line']!r}, not {line!r}")
    check(shown["mains"] == 1 and shown["heading"] == CAPTION,
          f"the failure page has {shown['mains']} main landmarks, heading {shown['heading']!r}")
    check(shown["text"].split() == (CAPTION + " " + line).split() and shown["children"] == 1
          and shown["canvases"] == 0, f"the page shows more than the failure line: {shown}")


def case_no_webassembly(server, reference, args):
    # Without a JIT, V8 offers no WebAssembly (this Chromium ignores --noexpose-wasm).
    with browser.chromium(extra_flags=["--js-flags=--jitless"]) as driver:
        driver.get(server.url)
        check(driver.execute_script("return typeof WebAssembly") == "undefined",
              "--js-flags=--jitless left WebAssembly in the page")
        check_one_line(driver, "polyhedra: this browser has no WebAssembly")
        check(not set(PAGE_FILES[1:]) & set(server.asked), f"the page asked for {server.asked}")


def case_no_canvas_context(server, reference, args):
    no_context = "HTMLCanvasElement.prototype.getContext = function () { return null; };"
    with browser.chromium(before_page=no_context + browser.PROBE) as driver:
        driver.get(server.url)
        check_one_line(driver, "polyhedra: the browser gives the canvas no 2D context")
        check(probe(driver, "puts") == 0, "a picture was put without a 2D context")


def case_file(server, reference, args):
    with browser.chromium() as driver:
        driver.get("file://" + os.path.abspath(args.page) + "/polyhedra.html")
        check_one_line(driver, "polyhedra: open this page through a web server, not as a file")


def case_no_wasm(server, reference, args):
    with browser.chromium() as driver:
        driver.get(server.url)
        check_one_line(driver, "polyhedra: cannot load polyhedra.wasm")
        screenshot(driver, args, "no-wasm")


CASES = {
    "load": case_load,
    "keys": case_keys,
    "escape": case_escape,
    "pause": case_pause,
    "paused": case_paused,
    "hidden": case_hidden,
    "axe": case_axe,
    "scales": case_scales,
    "phone": case_phone,
    "loading": case_loading,
    "offline": case_offline,
    "no-webassembly": case_no_webassembly,
    "no-canvas-context": case_no_canvas_context,
    "file": case_file,
    "no-wasm": case_no_wasm,
}
# The cases that change the page's folder, or serve it with a file left out, serve a copy.
COPIED = {"offline": (), "no-wasm": ("polyhedra.wasm",)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="folder of the page's files")
    parser.add_argument("--render", required=True, help="the native polyhedra-render")
    parser.add_argument("--axe", help="axe-core's axe.min.js, for the case axe")
    parser.add_argument("--screenshots", help="a folder for the screenshots the cases take")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    try:
        for name in PAGE_FILES:
            check(os.path.isfile(args.page + name), f"{args.page + name} is missing")
        check(os.access(args.render, os.X_OK), f"{args.render} is not a program")
        reference = Reference(args.render)
        folder = page_copy(args.page, COPIED[args.case]) if args.case in COPIED else args.page
        try:
            with browser.serve(folder) as server:
                server.folder = folder
                CASES[args.case](server, reference, args)
        finally:
            shutil.rmtree(reference.work, ignore_errors=True)
            if folder != args.page:
                shutil.rmtree(folder, ignore_errors=True)
    except Failure as failure:
        print(f"page_test {args.case}: {failure}", file=sys.stderr)
        return 1
    print(f"page_test {args.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
