"""The X session harness for test scripts written in Python (standard library only).

The same session as x_session.sh gives the shell scripts, for scripts that outgrow a page:
an Xvfb of our own on the first free display of a list, openbox, programs launched with their
output, exit status and end time recorded, their windows, titles, keys through xdotool and
the canvas's digest. Every external command has a timeout; a missing tool ends the script
with a line naming it; at the end, every process started here is ended by pid, and nothing
else is touched. From the Session on, the script and what it starts see the session's own
environment, as x_session.sh gives it: of the caller's variables only those kept_variables
lists, HOME an empty folder, XDG_RUNTIME_DIR a folder of the session's, and no bytecode.

    with Session("soak") as xs:
        xs.start_server([100, 101])
        xs.start_wm()
        run = xs.launch("main", program)
        win = xs.window(run.pid)

It is also the one reading of kept_variables for the other harnesses (x_session.sh and
session_environment.h run it), as a command whose output is NAME=VALUE entries, each ended
by a NUL:
    x_session.py kept            the caller's variables a session keeps
    x_session.py environment DIR a session's whole environment, its folders made in DIR
"""

import fnmatch
import hashlib
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CMD_TIMEOUT_S = float(os.environ.get("XS_CMD_TIMEOUT", "10"))
CANVAS_BYTES = 640 * 480 * 4  # the top 640 x 480 of the 640 x 540 client area, 32-bit pixels
CLIENT_BYTES = 640 * 540 * 4
SESSION_TOOLS = ("Xvfb", "xdpyinfo", "openbox", "wmctrl", "xprop", "xwininfo", "xdotool", "xwd")


KEPT_VARIABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kept_variables")


# The session bus a harness started for the session itself (x_session.sh's xs_session_bus,
# which marks it with XS_OWN_BUS=1) is kept; a desktop's never is.
OWN_BUS = ("DBUS_SESSION_BUS_ADDRESS", "XS_OWN_BUS")


def kept_patterns():
    """The names (NAME* a prefix) of the caller's variables a session keeps."""
    with open(KEPT_VARIABLES) as f:
        lines = (line.strip() for line in f)
        return [line for line in lines if line and not line.startswith("#")]


def kept_variables(environ=None):
    """Of environ (the process's own by default), the variables a session keeps."""
    environ = os.environ if environ is None else environ
    patterns = kept_patterns()
    own_bus = environ.get("XS_OWN_BUS") == "1"
    return {name: value for name, value in environ.items()
            if (own_bus if name in OWN_BUS else
                any(fnmatch.fnmatchcase(name, p) for p in patterns))}


def session_environment(folder):
    """A session's environment: the caller's variables a session keeps, with HOME and
    XDG_RUNTIME_DIR new folders (mode 0700) in folder, and Python writing no bytecode."""
    env = kept_variables()
    for variable, name in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime")):
        env[variable] = os.path.join(folder, name)
        os.mkdir(env[variable], 0o700)
    env["PYTHONDONTWRITEBYTECODE"] = "1"  # the helpers leave the source tree as it is
    return env


def own_environment(folder):
    """The session's environment (session_environment) for this process and all it starts."""
    env = session_environment(folder)
    os.environ.clear()
    os.environ.update(env)


def now_ms():
    return time.monotonic_ns() // 1_000_000


def need(*tools):
    """Ends the script with status 1, naming each tool that is not installed."""
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise SystemExit(f"missing program(s): {' '.join(missing)} (scripts/deps.sh installs "
                         "them)")


def wait_until(timeout_ms, condition):
    """Polls condition() every 20 ms; its last value, false once timeout_ms has passed since
    its first answer. It is always asked at least twice: on a busy machine one answer can take
    longer than the whole wait."""
    deadline = None
    while True:
        value = condition()
        if value or (deadline is not None and now_ms() >= deadline):
            return value
        if deadline is None:
            deadline = now_ms() + timeout_ms
        time.sleep(0.02)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def describe_status(status):
    """How an exit status reads; a negative one is Popen's death by signal."""
    if status < 0:
        return f"killed by signal {signal.Signals(-status).name}"
    return f"exit status {status}"


def cmd(*args, stdin=None):
    """Runs an external command with the harness's timeout; its stdout, or None when it failed
    or timed out."""
    try:
        done = subprocess.run(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=CMD_TIMEOUT_S, check=False)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout if done.returncode == 0 else None


def text(*args):
    out = cmd(*args)
    return None if out is None else out.decode(errors="replace").strip()


class Run:
    """One launched program: its pid, its output files and, once it has ended, its status and
    end time."""

    def __init__(self, name, proc, folder):
        self.name = name
        self.proc = proc
        self.pid = proc.pid
        self.err = os.path.join(folder, name + ".err")
        self.out = os.path.join(folder, name + ".out")
        self.end_ms = None

    def running(self):
        if self.proc.poll() is None:
            return True
        if self.end_ms is None:
            self.end_ms = now_ms()
        return False

    def wait_exit(self, timeout_ms):
        """The exit status (negative: killed by that signal), None if it still runs."""
        if wait_until(timeout_ms, lambda: not self.running()):
            return self.proc.returncode
        return None

    def stderr_text(self, limit=500):
        with open(self.err, "rb") as f:
            return f.read(limit).decode(errors="replace")


def _child_setup():
    # A program started from a non-interactive shell's background job has SIGINT ignored;
    # it must see the signals as a user's session gives them. Core dumps land in the folder.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)
    try:
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    except (ValueError, OSError):
        pass


class Session:
    """A work folder and what runs in it; a context manager that ends it all on leaving."""

    def __init__(self, name):
        need(*SESSION_TOOLS)
        self.dir = tempfile.mkdtemp(prefix=f"polyhedra-{name}.",
                                    dir=os.environ.get("TMPDIR", "/tmp"))
        own_environment(self.dir)
        self.keep = os.environ.get("XS_KEEP") == "1"
        self.procs = []
        self.display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False

    def _start(self, args, log, **kw):
        with open(os.path.join(self.dir, log), "ab") as f:
            proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=f, stderr=f, **kw)
        self.procs.append(proc)
        return proc

    def cleanup(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
        wait_until(2000, lambda: all(p.poll() is not None for p in self.procs))
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if self.keep:
            print(f"logs kept in {self.dir}")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def log_text(self, log, limit=2000):
        """The start of a log in the work folder, for a failure's message."""
        try:
            with open(os.path.join(self.dir, log), "rb") as f:
                return f.read(limit).decode(errors="replace")
        except OSError:
            return ""

    # --- the X server and the window manager ----------------------------------------------

    @staticmethod
    def _lock_owner(n):
        try:
            with open(f"/tmp/.X{n}-lock") as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def _server_answers(self, n, proc):
        if proc.poll() is not None:
            return True  # ended: stop waiting
        return self._lock_owner(n) == proc.pid and cmd("xdpyinfo", "-display", f":{n}") is not None

    def start_server(self, displays):
        """An Xvfb of ours on the first free display among displays, passing busy ones over and
        waiting up to a minute for one to come free; sets DISPLAY. False if none came free."""
        deadline = now_ms() + 60000
        while True:
            for n in displays:
                owner = self._lock_owner(n)
                if owner is not None and alive(owner):
                    continue
                proc = self._start(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24", "-nolisten",
                                    "tcp", "-noreset"], "xvfb.log")
                if wait_until(5000, lambda: self._server_answers(n, proc)) and proc.poll() is None:
                    self.server = proc
                    self.display = f":{n}"
                    os.environ["DISPLAY"] = self.display
                    return True
                proc.kill()
                proc.wait()
            if now_ms() >= deadline:
                print(f"no free X display among {displays}")
                return False
            time.sleep(0.2)

    @staticmethod
    def wm_answers():
        out = text("wmctrl", "-m")
        return out is not None and "Name: Openbox" in out

    def start_wm(self):
        args = ["openbox", "--sm-disable"]
        if os.path.exists("/etc/xdg/openbox/rc.xml"):
            args += ["--config-file", "/etc/xdg/openbox/rc.xml"]
        # Its cache (a log) in a folder of its own: the session's home stays the programs'.
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(self.dir, "openbox-cache"))
        self.wm = self._start(args, "openbox.log", env=env)
        return wait_until(5000, self.wm_answers)

    def start_client(self, name, args):
        """Another X client, ended with the session; its output in NAME.out."""
        return self._start(args, name + ".out")

    # --- programs and their windows -------------------------------------------------------

    def launch(self, name, program):
        out = open(os.path.join(self.dir, name + ".out"), "wb")
        err = open(os.path.join(self.dir, name + ".err"), "wb")
        with out, err:
            proc = subprocess.Popen([os.path.realpath(program)], cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    preexec_fn=_child_setup)
        self.procs.append(proc)
        return Run(name, proc, self.dir)

    @staticmethod
    def _find_window(pid):
        listing = text("wmctrl", "-lp")
        for line in (listing or "").splitlines():
            fields = line.split()
            if len(fields) > 2 and fields[2] == str(pid):
                info = text("xwininfo", "-id", fields[0])
                if info and "Map State: IsViewable" in info:
                    return int(fields[0], 16)
        return None

    def window(self, pid):
        """The visible top-level window the window manager lists for process pid, waiting up
        to 10 s; None at once when the process has gone."""
        found = wait_until(10000, lambda: self._find_window(pid) or (not alive(pid) and -1))
        return found if found and found > 0 else None

    @staticmethod
    def class_window(name, timeout_ms=10000):
        """The first visible window with class name `name`, waiting up to timeout_ms."""
        def find():
            out = text("xdotool", "search", "--onlyvisible", "--classname", name)
            return int(out.split()[0]) if out else None
        return wait_until(timeout_ms, find)

    @staticmethod
    def activate(win):
        """Gives win the focus through the window manager, as a click would; False when it
        does not have it within 3 s."""
        try:
            subprocess.run(["xdotool", "windowactivate", "--sync", str(win)], timeout=5,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        except subprocess.TimeoutExpired:
            pass
        return wait_until(3000, lambda: text("xdotool", "getactivewindow") == str(win))

    @staticmethod
    def xdotool(*args):
        """xdotool with the harness's timeout; False when it failed."""
        return cmd("xdotool", *[str(a) for a in args]) is not None

    @staticmethod
    def title(win):
        return text("xdotool", "getwindowname", str(win)) or ""

    def wait_field(self, win, field, value, timeout_ms):
        """Waits until the title of win shows angle `field` (ax, ay or az) at value; the wait
        in ms, None on timeout."""
        start = now_ms()
        want = f"{field}:{value}"
        if wait_until(timeout_ms, lambda: want in self.title(win).split(",")):
            return now_ms() - start
        return None

    @staticmethod
    def canvas_hash(win):
        """A digest of the canvas's pixels as the X server shows them: xwd's picture ends with
        the client area's rows, and the canvas is the start of that tail."""
        picture = cmd("xwd", "-silent", "-id", str(win))
        if picture is None or len(picture) < CLIENT_BYTES:
            return None
        tail = picture[-CLIENT_BYTES:]
        return hashlib.md5(tail[:CANVAS_BYTES]).hexdigest()

    @staticmethod
    def geometry(win):
        """The absolute x and y of the client area of win, and the top frame extent."""
        info = text("xwininfo", "-id", str(win)) or ""
        x = y = None
        for line in info.splitlines():
            if "Absolute upper-left X:" in line:
                x = int(line.split(":")[1])
            elif "Absolute upper-left Y:" in line:
                y = int(line.split(":")[1])
        extents = text("xprop", "-id", str(win), "_NET_FRAME_EXTENTS") or ""
        parts = extents.split("=")[-1].split(",")
        top = int(parts[2]) if len(parts) == 4 else 20
        return x, y, top


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def _print_entries(env):
    os.write(1, b"".join(os.fsencode(f"{k}={v}") + b"\0" for k, v in sorted(env.items())))


def main(argv):
    if len(argv) == 2 and argv[1] == "kept":
        _print_entries(kept_variables())
        return 0
    if len(argv) == 3 and argv[1] == "environment":
        _print_entries(session_environment(argv[2]))
        return 0
    print("usage: x_session.py kept | environment DIR", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
