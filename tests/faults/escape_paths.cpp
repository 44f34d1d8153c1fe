// polyhedra-escape-paths escape|other KEYCODE [COMMAND...]
// The toolkit's X11 connection's two ways of telling whether Escape is held, the raw key
// events and the question to the server, checked on the server of $DISPLAY, each on a
// connection of its own (so that neither takes a keymap change for the other): both are
// opened, COMMAND (a keymap change, say) is run and waited for, then the key of KEYCODE is
// pressed through XTest. escape: both ways must say Escape is held within a second, and not
// held within a second of the release. other: neither may say so while the key is held for a
// quarter of a second (both asked every 10 ms).
// Exit status 0: both followed the key; 1: one did not (the line says which); 2: bad usage, no
// display with XTest, or COMMAND failed.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/qt/x11_connection.h"

extern char** environ;

namespace {

constexpr auto Ask = std::chrono::milliseconds(10);

struct Ways {
    X11Connection raw, asked;
};

// Which way does not say `held` now; nullptr: both do.
const char* Disagrees(Ways& x11, bool held) {
    if (x11.raw.EscapeHeld() != held) return "the raw key events";
    if (x11.asked.EscapeHeldAsked() != held) return "the question to the server";
    return nullptr;
}

// Whether both ways say `held` within a second; which did not, in `late`.
bool BothSayWithin(Ways& x11, bool held, const char*& late) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while ((late = Disagrees(x11, held)) != nullptr) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(Ask);
    }
    return true;
}

// Whether both ways keep saying `held` for a quarter of a second; which did not, in `wrong`.
bool BothKeepSaying(Ways& x11, bool held, const char*& wrong) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < until) {
        if ((wrong = Disagrees(x11, held)) != nullptr) return false;
        std::this_thread::sleep_for(Ask);
    }
    return true;
}

bool Run(char** command) {
    pid_t child = 0;
    int status = 0;
    return posix_spawnp(&child, command[0], nullptr, nullptr, command, environ) == 0 &&
           waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Press(Display* keys, unsigned code, bool down) {
    XTestFakeKeyEvent(keys, code, down ? True : False, CurrentTime);
    XSync(keys, False);
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const bool escape = argc >= 3 && std::strcmp(argv[1], "escape") == 0;
    const long code = argc >= 3 ? std::strtol(argv[2], &end, 10) : 0;
    if (argc < 3 || (!escape && std::strcmp(argv[1], "other") != 0) || *end != '\0' || code < 8 ||
        code > 255) {
        std::fputs("usage: polyhedra-escape-paths escape|other KEYCODE [COMMAND...]\n", stderr);
        return 2;
    }
    Ways x11;
    Display* keys = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!x11.raw.Open() || !x11.asked.Open() || keys == nullptr ||
        !XTestQueryExtension(keys, &event, &error, &major, &minor)) {
        std::fputs("polyhedra-escape-paths: no display with XTest\n", stderr);
        return 2;
    }
    // Both connections stand: waits on the server are no longer bounded.
    x11.raw.EndStartUp();
    x11.asked.EndStartUp();
    if (argc > 3 && !Run(argv + 3)) {
        std::fprintf(stderr, "polyhedra-escape-paths: %s failed\n", argv[3]);
        return 2;
    }
    const char* way = nullptr;
    const auto key = static_cast<unsigned>(code);
    Press(keys, key, true);
    const bool heldRight = escape ? BothSayWithin(x11, true, way) : BothKeepSaying(x11, false, way);
    Press(keys, key, false);
    if (!heldRight) {
        std::printf("key %ld held: Escape %s, by %s\n", code, escape ? "not held" : "held", way);
        return 1;
    }
    if (escape && !BothSayWithin(x11, false, way)) {
        std::printf("key %ld released: Escape still held, by %s\n", code, way);
        return 1;
    }
    XCloseDisplay(keys);
    std::printf("key %ld (%s): both ways follow it\n", code, argv[1]);
    return 0;
}
