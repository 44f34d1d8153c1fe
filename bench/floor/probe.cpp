// polyhedra-probe: starts a program under a running X server and measures it from outside,
// as a whole process, the way a user pays for it:
//
//   start_ms      exec -> the first picture on the screen, read back from the screen
//                 (PictureShown) on every damage report: the resolution is one round trip
//   cpu_ms_s      CPU time per second of all its threads while it animates (schedstat, ns)
//   pictures_s    pictures per second that reached the canvas on the screen, counted from the
//                 server's damage reports (reports less than BurstGapMs apart are one picture)
//   px_picture    pixels of its window the server redrew per picture (canvas only: 307200)
//   gap_ms_min/max the shortest and longest time between two pictures
//   hwm_kb rss_kb peak and current resident memory; threads: its thread count
//   <label>_cpu_ms_s  the same CPU figure for each --watch process (the X server, wineserver)
//   exit          its exit status after a close request (or "killed")
//
// With --minimised the window is minimised once its first picture is shown, and the figures
// are taken while it stays so (no pictures then: pictures_s is 0).
//
// One line of key=value pairs on stdout. The window is found by its caption and its size:
// 640 x 540, or with --scale K (a whole number) K times that, the program at device scale K.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The client area and the canvas at scale 1; with --scale K each is K times as wide and high.
constexpr int UnscaledWindowWidth = 640, UnscaledWindowHeight = 540;
constexpr int UnscaledCanvasWidth = 640, UnscaledCanvasHeight = 480;
int scale = 1;
int WindowWidth() {
    return UnscaledWindowWidth * scale;
}
int WindowHeight() {
    return UnscaledWindowHeight * scale;
}
int CanvasWidth() {
    return UnscaledCanvasWidth * scale;
}
int CanvasHeight() {
    return UnscaledCanvasHeight * scale;
}
constexpr unsigned long Black = 0;
constexpr double BurstGapMs = 10;  // pictures come about 50 ms apart

struct Options {
    double settleSeconds = 2, seconds = 10, timeoutSeconds = 30;
    std::string caption = "Icosahedron+Dodecahedron";
    std::vector<std::pair<std::string, pid_t>> watches;
    bool minimised = false;
    char** command = nullptr;
};

double NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr, "polyhedra-probe: %s\n", why);
    std::fprintf(stderr,
                 "usage: polyhedra-probe [--seconds S] [--settle S] [--timeout S] "
                 "[--caption TEXT] [--scale K] [--watch LABEL=PID]... [--minimised] -- PROGRAM "
                 "[ARG]...\n");
    std::exit(2);
}

double PositiveNumber(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= 0) || v > 1e6) Usage("bad number");
    return v;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (a == "--minimised") {
            o.minimised = true;
            continue;
        }
        if (i + 1 >= argc) Usage(("missing value after " + a).c_str());
        const char* v = argv[++i];
        if (a == "--seconds")
            o.seconds = PositiveNumber(v);
        else if (a == "--settle")
            o.settleSeconds = PositiveNumber(v);
        else if (a == "--timeout")
            o.timeoutSeconds = PositiveNumber(v);
        else if (a == "--caption")
            o.caption = v;
        else if (a == "--scale") {
            const double k = PositiveNumber(v);
            if (k < 1 || k > 8 || k != static_cast<int>(k)) Usage("--scale takes 1 to 8");
            scale = static_cast<int>(k);
        } else if (a == "--watch") {
            const char* eq = std::strchr(v, '=');
            if (eq == nullptr || eq == v) Usage("--watch takes LABEL=PID");
            const long pid = std::strtol(eq + 1, nullptr, 10);
            if (pid <= 0) Usage("--watch takes LABEL=PID");
            o.watches.emplace_back(std::string(v, eq), static_cast<pid_t>(pid));
        } else
            Usage(("unknown option " + a).c_str());
    }
    if (i + 1 >= argc) Usage("no program to start");
    o.command = argv + i + 1;
    return o;
}

// ---- the process, from /proc

// CPU time of all the process's threads so far, in ms (0 when it is gone).
double CpuMs(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    double ns = 0;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(dir + "/" + e->d_name + "/schedstat");
        double onCpu = 0;
        if (f >> onCpu) ns += onCpu;
    }
    closedir(d);
    return ns / 1e6;
}

// A "Key:  value kB" line of /proc/<pid>/status, or -1.
long StatusField(pid_t pid, const std::string& key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
}

pid_t Start(char** command) {
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, 2, 1);  // its stdout must not mix with our line
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, command[0], &io, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&io);
    if (err != 0) {
        std::fprintf(stderr, "polyhedra-probe: cannot start %s: %s\n", command[0],
                     std::strerror(err));
        std::exit(1);
    }
    return pid;
}

// ---- the screen, from a client of our own

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}  // windows come and go under us

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    long Overlap(const XRectangle& r) const {
        const long w = std::min<long>(x + width, r.x + r.width) - std::max<long>(x, r.x);
        const long h = std::min<long>(y + height, r.y + r.height) - std::max<long>(y, r.y);
        return w > 0 && h > 0 ? w * h : 0;
    }
};

class Observer {
public:
    explicit Observer(const std::string& caption) : caption_(caption) {
        d_ = XOpenDisplay(nullptr);
        if (d_ == nullptr) Fail("cannot open the display");
        XSetErrorHandler(IgnoreXError);
        root_ = DefaultRootWindow(d_);
        int error = 0;
        if (!XDamageQueryExtension(d_, &damageEvent_, &error))
            Fail("the X server has no DAMAGE extension");
        // Damage on the root reports every drawing on the screen, each rectangle as drawn.
        XDamageCreate(d_, root_, XDamageReportRawRectangles);
        // A grey root: a window that shows what lies behind it is neither black nor white.
        XSetWindowBackground(d_, root_, 0x808080);
        XClearWindow(d_, root_);
        XSync(d_, False);
    }
    ~Observer() { XCloseDisplay(d_); }

    [[noreturn]] static void Fail(const char* why) {
        std::fprintf(stderr, "polyhedra-probe: %s\n", why);
        std::exit(1);
    }

    // Waits up to `ms` for reports; hands each damaged rectangle to `seen`. True if any came.
    template <typename Seen>
    bool Wait(double ms, Seen&& seen) {
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        if (XPending(d_) == 0) poll(&p, 1, ms > 0 ? static_cast<int>(ms + 0.999) : 0);
        bool any = false;
        while (XPending(d_) > 0) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type != damageEvent_ + XDamageNotify) continue;
            any = true;
            seen(reinterpret_cast<XDamageNotifyEvent&>(ev).area);
        }
        return any;
    }

    // The program's window: viewable, 640 x 540, with our caption, and not one of those that
    // were there before it started (a window of the last run may still be closing).
    bool Find() {
        window_ = Search(root_, 3);
        return window_ != 0;
    }
    void IgnoreThoseShownNow() {
        while (Find()) ignored_.push_back(window_);
        window_ = 0;
    }

    // The window's client area on the screen.
    Box Client() {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d_, window_, root_, 0, 0, &x, &y, &child);
        return {x, y, WindowWidth(), WindowHeight()};
    }

    // A picture is on the screen: the canvas's first and last rows are black, and its middle
    // row, which the solids' outline always crosses, is not (so a black window is no picture).
    bool PictureShown() {
        const Box c = Client();
        return Count(c.x, c.y, Black) == CanvasWidth() &&
               Count(c.x, c.y + CanvasHeight() - 1, Black) == CanvasWidth() &&
               Count(c.x, c.y + CanvasHeight() / 2, Black) < CanvasWidth();
    }

    pid_t WindowPid() {
        const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", True);
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (pidAtom != None &&
            XGetWindowProperty(d_, window_, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data != nullptr && n == 1 && format == 32)
            pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
        if (data != nullptr) XFree(data);
        return pid;
    }

    // Asks the window manager to minimise the window and waits up to 5 s until it is unmapped.
    bool Minimise() {
        XIconifyWindow(d_, window_, DefaultScreen(d_));
        XFlush(d_);
        for (const double deadline = NowMs() + 5000; NowMs() < deadline; usleep(10000)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d_, window_, &a) != 0 && a.map_state == IsUnmapped)
                return true;
        }
        return false;
    }

    void RequestClose() {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window_;
        ev.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, window_, False, NoEventMask, &ev);
        XFlush(d_);
    }

private:
    Window Search(Window w, int depth) {
        if (Matches(w)) return w;
        if (depth == 0) return 0;
        Window parent, rootReturn, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d_, w, &rootReturn, &parent, &children, &n)) return 0;
        Window found = 0;
        for (unsigned int i = n; i-- > 0 && found == 0;) found = Search(children[i], depth - 1);
        if (children != nullptr) XFree(children);
        return found;
    }

    bool Matches(Window w) {
        if (std::find(ignored_.begin(), ignored_.end(), w) != ignored_.end()) return false;
        XWindowAttributes a;
        if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable ||
            a.width != WindowWidth() || a.height != WindowHeight())
            return false;
        XTextProperty name{};
        if (!XGetWMName(d_, w, &name) || name.value == nullptr) return false;
        const bool same = name.format == 8 && caption_ == reinterpret_cast<char*>(name.value);
        XFree(name.value);
        return same;
    }

    // How many pixels of the canvas-wide row at (x, y) on the screen have the colour.
    int Count(int x, int y, unsigned long colour) {
        XImage* row =
            XGetImage(d_, root_, x, y, static_cast<unsigned>(CanvasWidth()), 1, AllPlanes, ZPixmap);
        if (row == nullptr) return -1;
        int n = 0;
        for (int i = 0; i < CanvasWidth(); ++i) n += (XGetPixel(row, i, 0) & 0xFFFFFF) == colour;
        XDestroyImage(row);
        return n;
    }

    std::string caption_;
    Display* d_;
    Window root_, window_ = 0;
    std::vector<Window> ignored_;
    int damageEvent_ = 0;
};

// ---- the measurement

bool Exited(pid_t pid, int& status) {
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Exec -> the first picture, in ms.
double AwaitFirstPicture(Observer& observer, pid_t pid, double t0, const Options& o) {
    const double deadline = t0 + o.timeoutSeconds * 1e3;
    bool found = false;
    for (double next = t0;;) {
        // Damage reports wake us at once; the 10 ms turn only covers a report we cannot see.
        const bool drawn = observer.Wait(1, [](const XRectangle&) {});
        const double now = NowMs();
        if (drawn || now >= next) {
            next = now + 10;
            if (!found) found = observer.Find();
            if (found && observer.PictureShown()) return NowMs() - t0;
        }
        int status;
        if (Exited(pid, status)) Observer::Fail("the program ended before its first picture");
        if (now > deadline) Observer::Fail("no picture within the time-out");
    }
}

struct Animation {
    double cpuMsPerS = 0, picturesPerS = 0, pxPerPicture = 0, gapMin = 0, gapMax = 0;
    std::vector<double> watchedCpuMsPerS;
};

Animation Measure(Observer& observer, pid_t pid, const Options& o) {
    const double settleEnd = NowMs() + o.settleSeconds * 1e3;
    while (NowMs() < settleEnd) observer.Wait(settleEnd - NowMs(), [](const XRectangle&) {});

    const Box window = observer.Client();
    const Box canvas{window.x, window.y, CanvasWidth(), CanvasHeight()};
    std::vector<double> watched0;
    for (const auto& w : o.watches) watched0.push_back(CpuMs(w.second));
    const double cpu0 = CpuMs(pid), start = NowMs(), end = start + o.seconds * 1e3;

    long pictures = 0, pixels = 0;
    double last = -1e9, gapMin = 1e9, gapMax = 0;
    auto seen = [&](const XRectangle& r) {
        pixels += window.Overlap(r);
        if (canvas.Overlap(r) == 0) return;
        const double now = NowMs();
        if (now - last > BurstGapMs) {
            if (pictures > 0)
                gapMin = std::min(gapMin, now - last), gapMax = std::max(gapMax, now - last);
            ++pictures;
        }
        last = now;
    };
    for (double now = start; now < end; now = NowMs()) observer.Wait(end - now, seen);

    Animation a;
    const double seconds = (NowMs() - start) / 1e3;
    a.cpuMsPerS = (CpuMs(pid) - cpu0) / seconds;
    a.picturesPerS = pictures / seconds;
    a.pxPerPicture = pictures > 0 ? static_cast<double>(pixels) / pictures : 0;
    a.gapMin = pictures > 1 ? gapMin : 0;
    a.gapMax = gapMax;
    for (size_t i = 0; i < o.watches.size(); ++i)
        a.watchedCpuMsPerS.push_back((CpuMs(o.watches[i].second) - watched0[i]) / seconds);
    return a;
}

std::string Close(Observer& observer, pid_t child) {
    observer.RequestClose();
    int status = 0;
    for (const double deadline = NowMs() + 5000; NowMs() < deadline; usleep(5000)) {
        if (Exited(child, status))
            return WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "signal";
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return "killed";
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = ParseOptions(argc, argv);
    Observer observer(o.caption);
    observer.IgnoreThoseShownNow();
    const double t0 = NowMs();
    const pid_t child = Start(o.command);
    const double startMs = AwaitFirstPicture(observer, child, t0, o);
    // A launcher (wine) may hand the window to another process: measure the window's owner.
    pid_t pid = observer.WindowPid();
    if (pid <= 0 || kill(pid, 0) != 0) pid = child;
    if (o.minimised && !observer.Minimise()) Observer::Fail("the window does not minimise");

    const Animation a = Measure(observer, pid, o);
    const long hwm = StatusField(pid, "VmHWM"), rss = StatusField(pid, "VmRSS");
    const long threads = StatusField(pid, "Threads");
    const std::string exit = Close(observer, child);

    std::printf(
        "start_ms=%.1f cpu_ms_s=%.2f pictures_s=%.2f px_picture=%.0f gap_ms_min=%.1f "
        "gap_ms_max=%.1f hwm_kb=%ld rss_kb=%ld threads=%ld",
        startMs, a.cpuMsPerS, a.picturesPerS, a.pxPerPicture, a.gapMin, a.gapMax, hwm, rss,
        threads);
    for (size_t i = 0; i < o.watches.size(); ++i)
        std::printf(" %s_cpu_ms_s=%.2f", o.watches[i].first.c_str(), a.watchedCpuMsPerS[i]);
    std::printf(" exit=%s\n", exit.c_str());
    return 0;
}
