// polyhedra-pointer-root-key WINDOW KEYSYM TIMEOUT_MS -- COMMAND...
// Runs COMMAND, then waits until the X input focus is PointerRoot and in that moment presses and
// releases KEYSYM through XTest, so that the key goes to whatever window is under the pointer.
// It listens for key presses on WINDOW and every window of it down to the one under the pointer
// (windows whose key events their program takes anyway), to tell whether the server delivered
// the key into WINDOW. Prints the ms from COMMAND's start to the key.
// Exit status 0: the key was delivered into WINDOW; 4: it was sent, but went elsewhere (the
// focus or a grab changed in between); 3: the focus was never PointerRoot within TIMEOUT_MS;
// 2: bad arguments or no display.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// How long a delivered key may take to come back to us.
constexpr int DeliveryTimeoutMs = 500;

int Usage() {
    std::fputs("usage: polyhedra-pointer-root-key WINDOW KEYSYM TIMEOUT_MS -- COMMAND...\n",
               stderr);
    return 2;
}

// Selects key presses on `top` and each window below it that holds the pointer.
void ListenDownToPointer(Display* dpy, Window top) {
    Window at = top, root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int mask = 0;
    for (int depth = 0; depth < 16 && at != 0; ++depth) {
        XSelectInput(dpy, at, KeyPressMask);
        if (!XQueryPointer(dpy, at, &root, &child, &rx, &ry, &x, &y, &mask)) break;
        at = child;
    }
}

bool FocusIsPointerRoot(Display* dpy) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus == PointerRoot;
}

bool KeyPressComes(Display* dpy, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == KeyPress) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::string(argv[4]) != "--") return Usage();
    char* end = nullptr;
    const auto window = static_cast<Window>(std::strtoul(argv[1], &end, 0));
    if (*end != '\0' || window == 0) return Usage();
    const KeySym keysym = XStringToKeysym(argv[2]);
    const long timeoutMs = std::strtol(argv[3], &end, 10);
    if (keysym == NoSymbol || *end != '\0' || timeoutMs <= 0) return Usage();
    Display* dpy = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (dpy == nullptr || !XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        std::fputs("polyhedra-pointer-root-key: no display with XTest\n", stderr);
        return 2;
    }
    const KeyCode code = XKeysymToKeycode(dpy, keysym);
    if (code == 0) return Usage();
    ListenDownToPointer(dpy, window);
    XSync(dpy, False);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[5], nullptr, nullptr, argv + 5, environ) != 0) {
        std::fprintf(stderr, "polyhedra-pointer-root-key: cannot run %s\n", argv[5]);
        return 2;
    }
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    bool sent = false;
    while (!sent && std::chrono::steady_clock::now() < deadline) {
        if (!FocusIsPointerRoot(dpy)) continue;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
        sent = true;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const bool delivered = sent && KeyPressComes(dpy, DeliveryTimeoutMs);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(dpy);
    if (!sent) return 3;
    std::printf("%lld ms\n", static_cast<long long>(took.count()));
    return delivered ? 0 : 4;
}
