"""Reading a running program's accessibility tree over the real AT-SPI bus, as a screen reader
does, for the tests and the benchmark. Needs Debian's python3-pyatspi (/usr/bin/python3) and a
bus started by testing/a11y_session.sh.

    app = find_application(pid)            the program's application object, waiting for it
    find(app, "slider", "Rotation about x") the first object of that role (and name) below it
    watch = EventWatch("object:property-change:accessible-value", ...)
    watch.wait_for(lambda e: ..., seconds)  the first event collected that matches
    round_trips(obj, n)                     n requests answered by the program, in ms each
    press(*keys)                            keys to the focused window through xdotool
"""

import subprocess
import time

import pyatspi
from gi.repository import GLib


class Failure(Exception):
    """A check that failed; its text says what was expected and what was found."""


def pump(seconds=0.0):
    """Delivers the events that have come, waiting up to `seconds` for more."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.005)


def wait_until(condition, seconds, what):
    """Polls `condition` (pumping events) until it returns something true; its result. The
    time counts from its first answer, and it is always asked at least twice: on a busy
    machine one answer (a screenshot, say) can take longer than the whole wait."""
    deadline = None
    while True:
        result = condition()
        if result:
            return result
        if deadline is None:
            deadline = time.monotonic() + seconds
        elif time.monotonic() >= deadline:
            raise Failure(f"{what}: not within {seconds} s")
        pump(0.02)


def find_application(pid, seconds=10):
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                pass  # an application that has just gone
        return None

    return wait_until(look, seconds, f"no application of process {pid} on the bus")


def walk(obj):
    yield obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, role, name=None):
    for obj in walk(root):
        if obj.getRoleName() == role and (name is None or obj.name == name):
            return obj
    raise Failure(f"no {role} named {name!r} in the tree:\n" + describe(root))


def describe(root, depth=0):
    lines = [f"{'  ' * depth}{root.getRoleName()} {root.name!r} {root.description!r}"]
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            lines.append(describe(child, depth + 1))
    return "\n".join(lines)


def is_focused(obj):
    return obj.getState().contains(pyatspi.STATE_FOCUSED)


class EventWatch:
    """Collects the events of the given types from the moment it is made."""

    def __init__(self, *types):
        self.events = []
        self.types = types
        pyatspi.Registry.registerEventListener(self._take, *types)

    def _take(self, event):
        self.events.append(
            {"type": event.type, "source": event.source, "detail1": event.detail1,
             "data": event.any_data})

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._take, *self.types)

    def wait_for(self, match, seconds, what):
        """The first collected event for which `match` is true, removed from the list."""
        def look():
            for i, event in enumerate(self.events):
                if match(event):
                    return self.events.pop(i)
            return None

        return wait_until(look, seconds, what)


def round_trips(obj, count):
    """Times `count` requests that only the program can answer (the object's extents, never
    cached by the client), one after the other as a screen reader asks them; in ms each."""
    component = obj.queryComponent()
    times = []
    for _ in range(count):
        start = time.perf_counter()
        component.getExtents(pyatspi.DESKTOP_COORDS)
        times.append((time.perf_counter() - start) * 1000)
    return times


def press(*keys):
    subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True, timeout=10)
