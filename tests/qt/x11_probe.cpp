/*
 * Sends a window the close message and Escape key events, and reads its pixels, title and map
 * state back from the X server. One display connection, opened by the constructor and closed by
 * the destructor, serves all the calls, so it must have opened before any of them is made. The two
 * senders end with XSync, so the server has processed their requests when they return; the readers
 * wait for a reply anyway.
 */
#include "tests/qt/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

::Display* Dpy(void* d) {
    return static_cast<::Display*>(d);
}

}  // namespace

X11Probe::X11Probe() : display_(XOpenDisplay(nullptr)) {}

X11Probe::~X11Probe() {
    if (display_ != nullptr) XCloseDisplay(Dpy(display_));
}

void X11Probe::RequestClose(uint64_t window) {
    ::Display* dpy = Dpy(display_);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(window);
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs, hence data.l.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(dpy, static_cast<Window>(window), False, NoEventMask, &ev);
    XSync(dpy, False);
}

void X11Probe::Escape(bool down) {
    ::Display* dpy = Dpy(display_);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Escape), down ? True : False, CurrentTime);
    XSync(dpy, False);
}

bool X11Probe::Shows(uint64_t window, int32_t x, int32_t y, const Picture& expected) {
    XImage* image = XGetImage(Dpy(display_), static_cast<Window>(window), x, y,
                              static_cast<unsigned>(expected.Width()),
                              static_cast<unsigned>(expected.Height()), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool same = true;
    for (int32_t row = 0; row < expected.Height() && same; ++row) {
        // The masks drop the top byte, so 0xFF102030 matches 0x00102030; the first mismatch ends
        // both loops, and the image is still freed.
        for (int32_t column = 0; column < expected.Width() && same; ++column)
            same = (XGetPixel(image, column, row) & 0xFFFFFFu) ==
                   (expected.At(column, row) & 0xFFFFFFu);
    }
    XDestroyImage(image);
    return same;
}

std::string X11Probe::Title(uint64_t window) {
    ::Display* dpy = Dpy(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length is in 32-bit units, so 1024 reads at most 4096 bytes; a missing property leaves
    // the title empty.
    if (XGetWindowProperty(dpy, static_cast<Window>(window),
                           XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return title;
}

bool X11Probe::Viewable(uint64_t window) {
    XWindowAttributes attributes{};
    // IsViewable also requires every ancestor to be mapped.
    return XGetWindowAttributes(Dpy(display_), static_cast<Window>(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}
