// polyhedra-press-keycode KEYCODE HOLD_MS
// Presses the key of KEYCODE through XTest, holds it HOLD_MS and releases it: a key by its
// code, whatever the keymap makes of it (xdotool picks a key by what it types).
// Exit status 0: pressed and released; 2: bad arguments or no display with XTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    char* end = nullptr;
    const long code = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || code < 8 || code > 255) {
        std::fputs("usage: polyhedra-press-keycode KEYCODE HOLD_MS\n", stderr);
        return 2;
    }
    const long hold = std::strtol(argv[2], &end, 10);
    Display* dpy = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (*end != '\0' || hold < 0 || dpy == nullptr ||
        !XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        std::fputs("polyhedra-press-keycode: bad HOLD_MS or no display with XTest\n", stderr);
        return 2;
    }
    XTestFakeKeyEvent(dpy, static_cast<unsigned>(code), True, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    XTestFakeKeyEvent(dpy, static_cast<unsigned>(code), False, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}
