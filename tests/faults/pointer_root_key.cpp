// polyhedra-pointer-root-key KEYSYM TIMEOUT_MS -- COMMAND...
// Runs COMMAND, then waits until the X input focus is PointerRoot and in that moment presses and
// releases KEYSYM through XTest, so that the key goes to whatever window is under the pointer.
// Prints the ms from COMMAND's start to the key and the window then under the pointer (the one
// that took the key, or its ancestor). Exit status 0: the key was sent; 3: the focus
// was never PointerRoot within TIMEOUT_MS; 2: bad arguments or no display.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

int Usage() {
    std::fputs("usage: polyhedra-pointer-root-key KEYSYM TIMEOUT_MS -- COMMAND...\n", stderr);
    return 2;
}

// The deepest window under the pointer that takes input, as the server finds it.
Window UnderPointer(Display* dpy) {
    Window at = DefaultRootWindow(dpy), root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int mask = 0;
    while (XQueryPointer(dpy, at, &root, &child, &rx, &ry, &x, &y, &mask) && child != 0) at = child;
    return at;
}

bool FocusIsPointerRoot(Display* dpy) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus == PointerRoot;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::string(argv[3]) != "--") return Usage();
    const KeySym keysym = XStringToKeysym(argv[1]);
    char* end = nullptr;
    const long timeoutMs = std::strtol(argv[2], &end, 10);
    if (keysym == NoSymbol || *end != '\0' || timeoutMs <= 0) return Usage();
    Display* dpy = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (dpy == nullptr || !XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        std::fputs("polyhedra-pointer-root-key: no display with XTest\n", stderr);
        return 2;
    }
    const KeyCode code = XKeysymToKeycode(dpy, keysym);
    if (code == 0) return Usage();

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[4], nullptr, nullptr, argv + 4, environ) != 0) {
        std::fprintf(stderr, "polyhedra-pointer-root-key: cannot run %s\n", argv[4]);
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
    int status = 0;
    waitpid(child, &status, 0);
    if (!sent) return 3;
    std::printf("%lld ms, the pointer over 0x%lx\n", static_cast<long long>(took.count()),
                UnderPointer(dpy));
    return 0;
}
