/*
 * Exchanges properties and messages with the X window manager and reads window geometry back from
 * the server. RequestFrameExtents first looks in the root's list of supported features, then asks,
 * and reads the answer from a property once an event announces it. MeasureFrame needs no such
 * help: it climbs the window tree to the root's child and subtracts one box from the other. It
 * also selects that ancestor's structure events, which MayMoveFrame then recognises, so that a
 * caller knows when a measurement may be out of date.
 */
#include "app/qt/x11_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>

namespace {

bool WindowManagerSupports(::Display* dpy, Atom feature) {
    const Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The call succeeds for a missing property or one of another type as well, so type and format
    // are checked before the data is read as atoms. The length counts 32-bit units: at most 4096
    // atoms are searched.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), supported, 0, 4096, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == feature;
    }
    if (data != nullptr) XFree(data);
    return found;
}

std::optional<FrameExtents> ReadFrameExtents(::Display* dpy, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<FrameExtents> extents;
    if (XGetWindowProperty(dpy, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && type == XA_CARDINAL && format == 32 && count == 4) {
        // Format-32 properties arrive as longs whatever their width on the wire.
        const auto* v = reinterpret_cast<const long*>(data);
        // A side outside 0 to 1000 counts as no frame there: -1 and 1001 both become 0, while 1000
        // stays.
        auto side = [](long x) { return static_cast<int32_t>(x < 0 || x > 1000 ? 0 : x); };
        extents = FrameExtents{side(v[0]), side(v[1]), side(v[2]), side(v[3])};
    }
    if (data != nullptr) XFree(data);
    return extents;
}

// The root's child that holds `window`, or `window` itself where the root is its parent;
// nothing where a question fails (the window gone). Window managers put frames in frames, a
// few deep at most.
std::optional<Window> TopLevelAncestor(::Display* dpy, Window window) {
    // Bounds the round trips to the server; a window nested deeper yields nothing.
    constexpr int MostDepth = 16;
    Window at = window;
    for (int depth = 0; depth < MostDepth; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, at, &root, &parent, &children, &count) == 0) return std::nullopt;
        if (children != nullptr) XFree(children);
        // With the window in A and A in the root, the first pass moves to A and the second returns
        // it. A parent of 0 means that `at` is the root itself.
        if (parent == root || parent == 0) return at;
        at = parent;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FrameExtents> RequestFrameExtents(X11Connection& x11, uint64_t window,
                                                int32_t timeoutMs) {
    auto* dpy = static_cast<::Display*>(x11.Handle());
    if (dpy == nullptr) return std::nullopt;
    const Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    if (!WindowManagerSupports(dpy, request)) return std::nullopt;
    const auto w = static_cast<Window>(window);
    const long watched = window == x11.WatchedWindow() ? StructureNotifyMask : NoEventMask;
    // Selected before asking, so that an answer arriving after the first read still raises an
    // event. XSelectInput replaces this connection's whole mask for the window, hence the
    // structure events of a watched window are named again.
    XSelectInput(dpy, w, PropertyChangeMask | watched);
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = w;
    ask.xclient.message_type = request;
    ask.xclient.format = 32;
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    XFlush(dpy);
    std::optional<FrameExtents> answer = ReadFrameExtents(dpy, w, extents);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline is a fixed moment, so unrelated events don't prolong the wait. A notice whose
    // property can't be read as four numbers leaves `answer` empty, and the loop goes on.
    while (!answer && x11.WaitForEvent(deadline)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == PropertyNotify && ev.xproperty.atom == extents)
            answer = ReadFrameExtents(dpy, w, extents);
        else
            x11.Take(&ev);
    }
    XSelectInput(dpy, w, watched);
    XFlush(dpy);
    return answer;
}

// Ends with a full round trip because the server keeps no order between two connections: a mere
// flush could let the mapping overtake the properties.
void SetDesktopFileName(X11Connection& x11, uint64_t window, const std::string& name) {
    auto* dpy = static_cast<::Display*>(x11.Handle());
    if (dpy == nullptr) return;
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    for (const char* property : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        XChangeProperty(dpy, static_cast<Window>(window), XInternAtom(dpy, property, False), utf8,
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size()));
    }
    // Before Qt maps the window through its own connection.
    XSync(dpy, False);
}

std::optional<MappedFrame> MeasureFrame(X11Connection& x11, uint64_t window) {
    auto* dpy = static_cast<::Display*>(x11.Handle());
    if (dpy == nullptr) return std::nullopt;
    const auto w = static_cast<Window>(window);
    const std::optional<Window> top = TopLevelAncestor(dpy, w);
    if (!top || *top == w) return std::nullopt;
    Window root = 0, child = 0;
    int x = 0, y = 0, inX = 0, inY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0, innerWidth = 0, innerHeight = 0,
                 innerBorder = 0;
    if (XGetGeometry(dpy, *top, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
        XGetGeometry(dpy, w, &root, &inX, &inY, &innerWidth, &innerHeight, &innerBorder, &depth) ==
            0 ||
        XTranslateCoordinates(dpy, w, *top, 0, 0, &inX, &inY, &child) == 0)
        return std::nullopt;
    XSelectInput(dpy, *top, StructureNotifyMask);
    MappedFrame frame;
    frame.window = *top;
    frame.x = x, frame.y = y;
    // X reports sizes without borders. An ancestor 810 wide with border 1 gives 812; a window 800
    // wide at 4 inside it then has 5 on the left and 812 - 5 - 800 = 7 on the right.
    frame.width = static_cast<int32_t>(width + 2 * border);
    frame.height = static_cast<int32_t>(height + 2 * border);
    // The window's position is inside the ancestor's border; the box reaches past it.
    const int32_t left = inX + static_cast<int32_t>(border);
    const int32_t above = inY + static_cast<int32_t>(border);
    frame.extents = {left, frame.width - left - static_cast<int32_t>(innerWidth), above,
                     frame.height - above - static_cast<int32_t>(innerHeight)};
    return frame;
}

bool MayMoveFrame(const void* event, uint64_t window, uint64_t frame) {
    const auto& ev = *static_cast<const XEvent*>(event);
    switch (ev.type) {
        case ReparentNotify:
            return ev.xreparent.window == window;
        case MapNotify:
            return ev.xmap.window == window;
        // A `frame` of 0 stands for none known, leaving only the window's own changes to count.
        case ConfigureNotify:
            return ev.xconfigure.window == window || (frame != 0 && ev.xconfigure.window == frame);
        default:
            return false;
    }
}
