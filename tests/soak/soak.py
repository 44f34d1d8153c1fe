#!/usr/bin/python3
"""Soak: the program in a virtual X session with openbox, driven for a while by random input as
a person would give it, checking all along that it neither crashes, hangs, leaks nor lets its
event backlog grow. See README.md beside this script.

Usage: tests/soak/soak.py [-d DURATION] [-s SEED] [PROGRAM]
  DURATION  e.g. 120, 90s, 2m, 30m, 1h (default 30m)
  SEED      seeds the random input (default: from the clock; printed either way)
  PROGRAM   the program to run (default: build/default/app/polyhedra)
"""

import collections
import os
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing"))
import x_session as xs  # noqa: E402

RESPONSE_LIMIT_MS = 5000  # a title that takes longer than this to follow a key is a hang
CLOSE_LIMIT_MS = 3000     # a close request must end the program within this
RSS_LIMIT_KB = 1024       # growth allowed between the end of the warm-up and the end
BURST_MOTIONS = 500
BURST_KEYS = 200
CHECK_EVERY_S = 10        # title following, picture changing, alive, memory
BURST_EVERY_S = 60        # event backlog
RESTART_EVERY_S = 30      # a second instance: started, used, closed
DISPLAYS = [100, 101, 102, 103]

ANGLES = ("ax", "ay", "az")
SLIDER_KEYS = ("Left", "Right", "Up", "Down", "Page_Up", "Page_Down", "Home", "End")
OTHER_KEYS = ("space", "Return", "a", "z", "1", "BackSpace", "Delete", "Insert", "F1",
              "ctrl+Right", "shift+Left", "plus", "minus")
# The kinds of input, as often as a person gives each.
ACTIONS = (["drag"] * 4 + ["slider_keys"] * 5 + ["canvas_click"] * 2 + ["canvas_motion"] * 3
           + ["wheel"] * 2 + ["tab"] * 2 + ["other_keys", "focus_away"])


def usage():
    print(f"usage: {sys.argv[0]} [-d DURATION] [-s SEED] [PROGRAM]", file=sys.stderr)
    sys.exit(2)


def parse_duration(text):
    """Seconds in a duration such as 120, 90s, 2m or 1h; None if it is not one."""
    match = re.fullmatch(r"(\d+)([smh]?)", text)
    if not match:
        return None
    return int(match[1]) * {"": 1, "s": 1, "m": 60, "h": 3600}[match[2]]


def parse_args(argv):
    duration_s, seed, rest = 1800, int(time.time()) % 32768, []
    args = iter(argv)
    for arg in args:
        if arg in ("-d", "-s"):
            value = next(args, None)
            if value is None:
                usage()
            if arg == "-d":
                duration_s = parse_duration(value)
            elif re.fullmatch(r"\d+", value):
                seed = int(value)
            else:
                usage()
            if duration_s is None:
                usage()
        elif arg.startswith("-"):
            usage()
        else:
            rest.append(arg)
    if len(rest) > 1:
        usage()
    program = rest[0] if rest else os.path.join(HERE, "..", "..", "build/default/app/polyhedra")
    if not os.access(program, os.X_OK):
        print(f"soak: no program at {program}", file=sys.stderr)
        sys.exit(2)
    return duration_s, seed, program


class Soak:
    def __init__(self, session, program, seed, duration_s):
        self.xs = session
        self.program = program
        self.seed = seed
        self.rng = random.Random(seed)
        self.duration_s = duration_s
        self.warmup_s = min(max(duration_s // 6, 20), 180)
        self.sent = collections.Counter()
        self.restarts = self.crashes = self.failures = self.checks = self.bursts = 0
        self.max_latency = self.max_burst_latency = 0
        self.rss = self.rss_start = self.rss_end = None
        self.rss_max = 0
        self.start_ms = xs.now_ms()
        self.main = None  # the program's run, once the set-up has started it

    def log(self, *parts):
        print("soak:", *parts, flush=True)

    def fail(self, message):
        self.failures += 1
        self.log("FAIL:", message)

    def r(self, n):
        return self.rng.randrange(n)

    def elapsed_s(self):
        return (xs.now_ms() - self.start_ms) // 1000

    def xdo(self, *args):
        return self.xs.xdotool(*args)

    # --- random input, each as a person would give it to a window -------------------------

    def slider_y(self, k):
        """A y inside slider k's row."""
        return 480 + 20 * (k - 1) + 2 + self.r(16)

    def thumb_x(self, win, k):
        """The x of slider k's thumb, from the angle the title shows (the title may lag)."""
        value = 0
        for part in self.xs.title(win).split(","):
            name, _, number = part.partition(":")
            if name == ANGLES[k - 1] and number.isdigit():
                value = int(number)
        return 8 + value * 624 // 360

    def act_drag(self, win):
        """A press on the thumb (or, one time in two, anywhere on the row, which pages the
        slider), moves that sometimes overshoot the ends or wander off the row, the release."""
        k = self.r(3) + 1
        y = self.slider_y(k)
        x = self.thumb_x(win, k) if self.r(2) == 0 else self.r(640)
        args = ["mousemove", "--window", win, x, y, "mousedown", 1]
        for _ in range(self.r(7) + 2):
            args += ["mousemove", "--window", win, "--", self.r(700) - 30, y + self.r(30) - 15,
                     "sleep", f"0.0{self.r(9) + 1}"]
        moved = self.xdo(*args)
        return self.xdo("mouseup", 1) and moved  # on its own: the button never stays down

    def act_slider_keys(self, win):
        k = self.r(3) + 1
        sent = self.xdo("mousemove", "--window", win, self.r(640), self.slider_y(k), "click", 1)
        for _ in range(self.r(6) + 1):
            key = SLIDER_KEYS[self.r(len(SLIDER_KEYS))]
            if self.r(5) == 0:  # held for a while
                sent &= self.xdo("keydown", key, "sleep", f"0.{self.r(5) + 1}", "keyup", key)
            else:
                sent &= self.xdo("key", key)
        return sent

    def act_canvas_click(self, win):
        button = (1, 1, 1, 2, 3)[self.r(5)]
        return self.xdo("mousemove", "--window", win, self.r(640), self.r(480),
                        "click", "--repeat", self.r(2) + 1, button)

    def act_canvas_motion(self, win):
        args = []
        for _ in range(self.r(13) + 3):
            args += ["mousemove", "--window", win, self.r(640), self.r(480), "sleep", "0.02"]
        if self.r(3) == 0:  # out and back
            args += ["mousemove", "--window", win, 700, self.r(480)]
        return self.xdo(*args, "mousemove", "--window", win, self.r(640), self.r(480))

    def act_wheel(self, win):
        return self.xdo("mousemove", "--window", win, self.r(640), self.r(540),
                        "click", "--repeat", self.r(5) + 1, self.r(2) + 4)

    def act_tab(self, win):
        keys = ("Tab", "Tab", "shift+Tab")
        return self.xdo("key", "--delay", 30, "--repeat", self.r(3) + 1, keys[self.r(3)])

    def act_other_keys(self, win):
        return self.xdo("key", OTHER_KEYS[self.r(len(OTHER_KEYS))])

    def act_focus_away(self, win):
        """Keys and the mouse go to the other client while it has the focus; then back."""
        self.xs.activate(self.other_win)
        sent = self.xdo("key", "Right", "key", "Home", "mousemove", "--window", self.other_win,
                        40, 40, "click", 1)
        time.sleep((self.r(5) + 1) / 10)
        self.xs.activate(win)
        return sent

    def send(self, kind, win):
        if not getattr(self, "act_" + kind)(win):
            self.log(f"warning: input for {kind} was not all sent")
        self.sent[kind] += 1

    def random_action(self, win):
        self.send(ACTIONS[self.r(len(ACTIONS))], win)
        time.sleep(self.r(150) / 1000)

    # --- checks ---------------------------------------------------------------------------

    def note_latency(self, ms, burst):
        self.max_latency = max(self.max_latency, ms)
        if burst:
            self.max_burst_latency = max(self.max_burst_latency, ms)

    def expect_field(self, win, field, value, key, k):
        """The wait until the title shows field:value after key on slider k; None (a failure)
        beyond the response limit."""
        waited = self.xs.wait_field(win, field, value, RESPONSE_LIMIT_MS)
        if waited is None:
            self.fail(f"the title did not show {field}:{value} within {RESPONSE_LIMIT_MS} ms of "
                      f"{key} on slider {k} (title \"{self.xs.title(win)}\")")
        return waited

    def check_follow(self, win, burst=False):
        """The title follows a random slider of win to its ends: Home, End, Home."""
        k = self.r(3) + 1
        field = ANGLES[k - 1]
        y = self.slider_y(k)
        self.xs.activate(win)
        self.xdo("mousemove", "--window", win, self.r(640), y, "click", 1, "key", "Home")
        if self.expect_field(win, field, 0, "Home", k) is None:
            return False
        for key, value in (("End", 360), ("Home", 0)):
            self.xdo("key", key)
            waited = self.expect_field(win, field, value, key, k)
            if waited is None:
                return False
            self.note_latency(waited, burst)
        return True

    def check_picture(self, win):
        """Two pictures of the canvas of win, 200 ms apart, differ (three tries)."""
        for _ in range(3):
            a = self.xs.canvas_hash(win)
            time.sleep(0.2)
            b = self.xs.canvas_hash(win)
            if a and a != b:
                return True
        self.fail("the canvas did not change in 200 ms, three times over")
        return False

    def check_alive(self, run):
        if run.running():
            return True
        self.crashes += 1
        self.fail(f"the program ({run.name}) ended by itself: "
                  f"{xs.describe_status(run.proc.returncode)}; stderr: {run.stderr_text()}")
        return False

    def sample_rss(self):
        kb = xs.rss_kb(self.main.pid)
        if kb is None:
            return
        with open(os.path.join(self.xs.dir, "rss.log"), "a") as f:
            print(self.elapsed_s(), kb, file=f)
        self.rss_max = max(self.rss_max, kb)
        self.rss = kb

    def health_check(self):
        self.checks += 1
        if not (self.check_alive(self.main) and self.check_follow(self.main_win)
                and self.check_picture(self.main_win)):
            return False
        self.sample_rss()
        return True

    def burst_check(self):
        """A burst of pointer motion over the canvas, then one of keys on a slider: each time
        the title must still answer a key within the response limit."""
        self.bursts += 1
        win = self.main_win
        self.xs.activate(win)
        args = []
        for _ in range(BURST_MOTIONS):
            args += ["mousemove", "--window", win, self.r(640), self.r(480)]
        self.xdo(*args)
        self.sent["burst_motion"] += BURST_MOTIONS
        if not self.check_follow(win, burst=True):
            return False
        self.xdo("mousemove", "--window", win, 320, self.slider_y(2), "click", 1,
                 "key", "--delay", 1, "--repeat", BURST_KEYS, "Right")
        self.sent["burst_key"] += BURST_KEYS
        return self.check_follow(win, burst=True) and self.check_alive(self.main)

    def close_request(self, win):
        """Asks win to close in one of the ways a person would: the window manager's close
        action, its close shortcut, or the close box of the frame."""
        way = ("wm", "shortcut", "box")[self.r(3)]
        if way == "wm":
            xs.cmd("wmctrl", "-i", "-c", str(win))
        elif way == "shortcut":
            if self.xs.activate(win):
                self.xdo("key", "alt+F4")
        else:
            x, y, top = self.xs.geometry(win)
            if x is not None and y is not None:
                self.xdo("mousemove", x + 640 - 10, y - top // 2, "click", 1)
        self.sent["close_" + way] += 1

    def check_closed(self, run):
        """run ends after a close request: in time, with exit status 0, nothing on stderr."""
        status = run.wait_exit(CLOSE_LIMIT_MS)
        if status is None:
            self.fail(f"the program ({run.name}) still runs {CLOSE_LIMIT_MS} ms after a close "
                      "request")
            return False
        if status != 0:
            self.crashes += 1
            self.fail(f"the program ({run.name}) ended with {xs.describe_status(status)} after "
                      "a close request")
            return False
        if os.path.getsize(run.err):
            self.fail(f"the program ({run.name}) wrote to stderr: {run.stderr_text()}")
            return False
        return True

    def restart_cycle(self):
        """A second instance is started, used for a while, checked, and closed."""
        run = self.xs.launch(f"second{self.restarts}", self.program)
        win = self.xs.window(run.pid)
        if win is None:
            self.fail("the restarted program shows no window within 10 s")
            return False
        self.restarts += 1
        self.xs.activate(win)
        for _ in range(self.r(6) + 3):
            if not self.check_alive(run):
                return False
            self.random_action(win)
        if not (self.check_follow(win) and self.check_picture(win)):
            return False
        self.close_request(win)
        if not self.check_closed(run):
            return False
        self.xs.activate(self.main_win)
        return True

    # --- the run --------------------------------------------------------------------------

    def set_up(self):
        if not self.xs.start_server(DISPLAYS):
            return False
        if not self.xs.start_wm():
            self.log("openbox did not start")
            return False
        other = self.xs.start_client("xclock", ["xclock", "-geometry", "160x160+10+10",
                                                "-name", "soak-other"])
        # Set-up, not a check: on a loaded machine (every CI stage at once) xclock has been seen
        # to take longer than the 10 s a program's window is given. There its window has also
        # been seen left unshown for good, by an openbox idle in its loop, which shows it when
        # it is asked again (a third of the set-ups with four side by side on a loaded machine).
        self.other_win = self.xs.class_window("soak-other", 5000)
        if self.other_win is None:
            for win in (xs.text("xdotool", "search", "--classname", "soak-other") or "").split():
                xs.cmd("xdotool", "windowmap", win)
            self.other_win = self.xs.class_window("soak-other", 25000)
        if self.other_win is None:
            state = "running" if other.poll() is None else "ended"
            with open(os.path.join(self.xs.dir, "xclock.out"), "rb") as f:
                said = f.read(500).decode(errors="replace")
            self.log(f"xclock shows no window within 30 s ({state}): {said}")
            self.log(f"its windows, visible or not: {xs.text('xdotool', 'search', '--classname', 'soak-other')}; "
                     f"the managed windows: {xs.text('wmctrl', '-lpx')}; openbox "
                     f"{'running' if self.xs.wm.poll() is None else 'ended'}, saying: "
                     f"{self.xs.log_text('openbox.log')}")
            return False
        self.main = self.xs.launch("main", self.program)
        self.main_win = self.xs.window(self.main.pid)
        if self.main_win is None:
            self.fail("the program shows no window within 10 s")
            return False
        return True

    def run(self):
        if not self.set_up():
            return False
        self.log(f"seed {self.seed}, display {self.xs.display}, {self.duration_s} s, warm-up "
                 f"{self.warmup_s} s, program {self.program}")
        self.start_ms = xs.now_ms()
        self.xs.activate(self.main_win)

        # Warm-up: every kind of input once, a restart and a burst, then random input.
        for kind in ACTIONS:
            self.send(kind, self.main_win)
        if not (self.health_check() and self.restart_cycle() and self.burst_check()):
            return False
        while self.elapsed_s() < self.warmup_s:
            self.random_action(self.main_win)
            if not self.check_alive(self.main):
                return False
        if not self.health_check():
            return False
        self.rss_start = self.rss

        due = {"check": self.warmup_s + CHECK_EVERY_S, "burst": self.warmup_s + BURST_EVERY_S,
               "restart": self.warmup_s + RESTART_EVERY_S, "report": 60}
        periodic = (("check", self.health_check, CHECK_EVERY_S),
                    ("burst", self.burst_check, BURST_EVERY_S),
                    ("restart", self.restart_cycle, RESTART_EVERY_S))
        while (t := self.elapsed_s()) < self.duration_s:
            self.random_action(self.main_win)
            if not self.check_alive(self.main):
                return False
            for name, check, every in periodic:
                if t >= due[name]:
                    if not check():
                        return False
                    due[name] = t + every
            if t >= due["report"]:
                self.log(f"{t // 60} min: restarts {self.restarts}, RSS {self.rss} kB, "
                         f"max latency {self.max_latency} ms")
                due["report"] = t // 60 * 60 + 60
        if not (self.burst_check() and self.health_check()):
            return False
        self.rss_end = self.rss
        if self.rss_end - self.rss_start > RSS_LIMIT_KB:
            self.fail(f"RSS grew by {self.rss_end - self.rss_start} kB (limit {RSS_LIMIT_KB} "
                      "kB); samples in rss.log:")
            with open(os.path.join(self.xs.dir, "rss.log")) as f:
                print(f.read(), end="")
        self.close_request(self.main_win)
        self.check_closed(self.main)
        if os.path.getsize(self.main.out):
            with open(self.main.out, "rb") as f:
                self.fail("the program wrote to stdout: " + f.read(200).decode(errors="replace"))
        return True

    def summary(self):
        actions = {k: n for k, n in self.sent.items() if not k.startswith("burst_")}
        detail = " ".join(f"{k}={n}" for k, n in sorted(actions.items()))
        self.log(f"---- summary (seed {self.seed}, display {self.xs.display})")
        self.log(f"duration: {self.elapsed_s()} s of {self.duration_s} s")
        self.log(f"actions sent: {sum(actions.values())} ({detail}), and in {self.bursts} bursts "
                 f"{self.sent['burst_motion']} pointer motions and {self.sent['burst_key']} keys")
        self.log(f"restarts: {self.restarts}, crashes: {self.crashes}, checks: {self.checks}, "
                 f"bursts: {self.bursts}")
        if self.rss_start is not None and self.rss_end is not None:
            self.log(f"RSS of the long-lived instance: start {self.rss_start} kB (after "
                     f"{self.warmup_s} s warm-up), end {self.rss_end} kB, growth "
                     f"{self.rss_end - self.rss_start} kB (limit {RSS_LIMIT_KB} kB), "
                     f"max {self.rss_max} kB")
        self.log(f"max response latency: {self.max_latency} ms (after a burst: "
                 f"{self.max_burst_latency} ms; limit {RESPONSE_LIMIT_MS} ms)")
        self.log("PASS" if self.failures == 0 else f"FAILED ({self.failures} failures)")


def main():
    duration_s, seed, program = parse_args(sys.argv[1:])
    xs.need("xclock")
    # The set-up (a server, openbox, the other client) tests nothing of the program yet; on a
    # machine running every CI stage at once xclock has been seen, rarely, to show no window at
    # all. Such a set-up is made once more, in a session of its own, and said so.
    for attempt in (1, 2):
        with xs.Session("soak") as session:
            soak = Soak(session, program, seed, duration_s)
            ran = soak.run()
            if not ran and soak.failures == 0 and soak.main is None and attempt == 1:
                print("soak: the set-up failed before the program started; once more")
                continue
            if not ran and soak.failures == 0:
                soak.fail("the run could not be set up")
            soak.summary()
        return 0 if soak.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
