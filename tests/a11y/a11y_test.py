"""Checks of the program's accessibility over the real AT-SPI bus, run by a11y_test.sh in a
session of their own. Usage: a11y_test.py CASE PID WINDOW

  tree         roles, names, descriptions, values and actions of the window, the canvas and
               the sliders; the first slider focused at start
  events       value changes, the focus moving and the window's name following its title
               after key presses and after a slider's Increase action
  requests     requests are answered while the loop sleeps, not at its next turn
  focus-frame  the focused slider is visibly marked from the start and after Tab
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "testing"))
import atspi  # noqa: E402
from atspi import Failure  # noqa: E402

CAPTION = "Icosahedron+Dodecahedron"
AXES = "xyz"


def check(condition, what):
    if not condition:
        raise Failure(what)


# By place, so that each case checks its own behaviour whatever the roles say.
def window_of(app):
    return app.getChildAtIndex(0)


def canvas_of(app):
    return window_of(app).getChildAtIndex(0)


def slider(app, axis):
    return atspi.find(app, "slider", f"Rotation about {axis}")


def title(window_id):
    return subprocess.run(["xdotool", "getwindowname", window_id], capture_output=True,
                          text=True, timeout=10, check=True).stdout.strip()


def case_tree(app, _):
    window = window_of(app)
    check(window.getRoleName() == "frame", f"the window's role is {window.getRoleName()}")
    check(window.name == CAPTION, f"window named {window.name!r}, expected {CAPTION!r}")
    words = window.description.lower()
    check("icosahedron" in words and "dodecahedron" in words and "slider" in words,
          f"the window's description does not say what the program is: {window.description!r}")

    canvas = canvas_of(app)
    check(canvas.getRoleName() == "animation", f"the canvas's role is {canvas.getRoleName()}")
    words = (canvas.name + " " + canvas.description).lower()
    check(canvas.name and all(w in words for w in ("icosahedron", "dodecahedron", "turning")),
          f"the canvas says {canvas.name!r} / {canvas.description!r}")

    for axis in AXES:
        s = slider(app, axis)
        value = s.queryValue()
        found = (value.minimumValue, value.maximumValue, value.currentValue,
                 value.minimumIncrement)
        check(found == (0, 360, 0, 1), f"slider {axis}: min, max, value, step {found}")
        action = s.queryAction()
        actions = {action.getName(i) for i in range(action.nActions)}
        check({"Increase", "Decrease"} <= actions, f"slider {axis}: actions {sorted(actions)}")
        words = s.description.lower()
        check("degrees" in words and "carries on" in words,
              f"slider {axis} says nothing of degrees or of the animation going on: "
              f"{s.description!r}")
        check(atspi.is_focused(s) == (axis == "x"),
              f"slider {axis} {'is not' if axis == 'x' else 'is'} focused at start")
    print("ok [tree]: window frame, canvas animation, sliders in degrees, slider x focused")


def case_events(app, window_id):
    window = window_of(app)
    sliders = {axis: slider(app, axis) for axis in AXES}
    watch = atspi.EventWatch("object:property-change:accessible-value",
                             "object:property-change:accessible-name",
                             "object:state-changed:focused")
    # The program learns of new listeners from the registry; a request answered after that
    # means it knows.
    atspi.round_trips(window, 1)
    atspi.pump(0.2)

    def expect_value(axis, value):
        s = sliders[axis]
        watch.wait_for(lambda e: e["type"] == "object:property-change:accessible-value" and
                       e["source"] == s and s.queryValue().currentValue == value, 3,
                       f"a value-changed event of slider {axis} at {value}")

    def expect_name(text):
        watch.wait_for(lambda e: e["type"] == "object:property-change:accessible-name" and
                       e["source"] == window and window.name == text, 3,
                       f"a name-change event of the window to {text!r} (events: {watch.events})")
        shown = title(window_id)
        check(shown == text, f"title shown {shown!r}, announced {text!r}")
        check(window.name == text, f"window named {window.name!r} after the event, not {text!r}")

    atspi.press("Right")
    expect_value("x", 1)
    expect_name("ax:1,ay:0,az:0")
    atspi.press("Tab")
    watch.wait_for(lambda e: e["type"] == "object:state-changed:focused" and
                   e["source"] == sliders["y"] and e["detail1"] == 1, 3,
                   "the focus moving to slider y")
    check(atspi.is_focused(sliders["y"]) and not atspi.is_focused(sliders["x"]),
          "slider y is not the one focused after Tab")
    atspi.press("End")
    expect_value("y", 360)
    expect_name("ax:1,ay:360,az:0")
    # The screen reader's own way to move a slider acts as the user's keys do.
    action = sliders["z"].queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(action.doAction(names.index("Increase")), "slider z refused its Increase action")
    expect_value("z", 1)
    expect_name("ax:1,ay:360,az:1")
    watch.close()
    print("ok [events]: value changes, the focus and the window's name follow the keys and the "
          "Increase action")


def case_requests(app, _):
    times = atspi.round_trips(canvas_of(app), 40)
    median = statistics.median(times)
    print(f"requests: median {median:.1f} ms, worst {max(times):.1f} ms over 40")
    # The loop sleeps 50 ms a turn: a request served only between sleeps waits most of one.
    check(median < 20, f"median round trip {median:.1f} ms: requests wait for the loop's turn")
    print("ok [requests]: answered while the loop sleeps")


def screenshot(window_id):
    from PIL import Image
    import io

    png = subprocess.run(["import", "-window", window_id, "png:-"], capture_output=True,
                         timeout=10, check=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def strips(image):
    """The three slider rows, at y 480, 500 and 520 of the client area."""
    return [image.crop((0, 480 + 20 * i, 640, 500 + 20 * i)).tobytes() for i in range(3)]


def case_focus_frame(app, window_id):
    keep = os.environ.get("POLYHEDRA_A11Y_SHOTS")
    subprocess.run(["xdotool", "mousemove", "0", "0"], timeout=10, check=True)

    def marked(focused, name):
        """Waits until only slider `focused` (0-based) looks unlike the other two."""
        def look():
            image = screenshot(window_id)
            rows = strips(image)
            others = [rows[i] for i in range(3) if i != focused]
            if keep:
                image.save(os.path.join(keep, f"{name}.png"))
            return others[0] == others[1] and rows[focused] != others[0]
        atspi.wait_until(look, 3, f"{name}: slider {AXES[focused]} is not visibly marked as "
                         "focused, unlike the two others")

    check(atspi.is_focused(slider(app, "x")), "slider x is not focused at start")
    marked(0, "start")
    atspi.press("Tab")
    atspi.wait_until(lambda: atspi.is_focused(slider(app, "y")), 3, "the focus on slider y")
    marked(1, "after-tab")
    print("ok [focus-frame]: the focused slider is marked at start and after Tab")


def main():
    case, pid, window_id = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    cases = {"tree": case_tree, "events": case_events, "requests": case_requests,
             "focus-frame": case_focus_frame}
    if case not in cases:
        print(f"unknown case {case}", file=sys.stderr)
        return 2
    try:
        app = atspi.find_application(pid)
        cases[case](app, window_id)
    except Failure as failure:
        print(f"FAIL [{case}]: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
