#pragma once
// The conformance suite's eyes and hands on the X server, on a connection of their own: what a
// window manager sends, the keyboard, and what the server shows. Xlib's headers stay inside the
// .cpp: their macros clash with Qt's.

#include <cstdint>
#include <string>

#include "render/picture.h"

class X11Probe {
public:
    X11Probe();  // to $DISPLAY
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    // WM_DELETE_WINDOW, as the window manager sends it for the close box.
    void RequestClose(uint64_t window);
    // Escape pressed or released through the XTEST extension, as a keyboard does.
    void Escape(bool down);
    // Whether `window`'s pixels with their top left at (x, y), the child windows' included, are
    // `expected`'s.
    bool Shows(uint64_t window, int32_t x, int32_t y, const Picture& expected);
    // _NET_WM_NAME, which window managers show.
    std::string Title(uint64_t window);
    bool Viewable(uint64_t window);

private:
    void* display_;  // Display*
};
