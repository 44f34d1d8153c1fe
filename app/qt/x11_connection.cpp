#include "app/qt/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>

#include "app/qt/colour_depth.h"
#include "app/qt/process_hooks.h"

namespace {

::Display* Dpy(void* d) {
    return static_cast<::Display*>(d);
}

// Xlib reports protocol errors through one process-wide handler; the check below catches the
// errors of its own requests while Qt does not exist yet.
bool protocolErrorSeen = false;
int NoteProtocolError(::Display*, XErrorEvent*) {
    protocolErrorSeen = true;
    return 0;
}

int EndOnIoError(::Display*) {
    EndOnLostDisplay();
}

bool WindowManagerSupports(::Display* dpy, Atom feature) {
    const Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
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
        auto side = [](long x) { return static_cast<int32_t>(x < 0 || x > 1000 ? 0 : x); };
        extents = FrameExtents{side(v[0]), side(v[1]), side(v[2]), side(v[3])};
    }
    if (data != nullptr) XFree(data);
    return extents;
}

// Waits for an event on `dpy` until `deadline`; false when the time ran out.
bool WaitForEvent(::Display* dpy, std::chrono::steady_clock::time_point deadline) {
    while (XPending(dpy) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    return true;
}

}  // namespace

bool X11Connection::Open() {
    Close();
    // Xlib waits for the server's every answer without a limit of its own.
    SetDeadline(AnswerTimeoutMs, ToolkitFailure::DisplayAnswer);
    // Xlib's own handler is set first: the connection may break while XOpenDisplay still asks
    // its first questions, and Xlib's default handler would say so in its own words.
    XSetIOErrorHandler(EndOnIoError);
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        XSetIOErrorHandler(nullptr);
        CancelDeadline();
        return false;
    }
    EndProcessWhenLost();
    FollowKeymap();
    WatchRawKeys();
    CancelDeadline();
    return true;
}

void X11Connection::WatchRawKeys() {
    ::Display* dpy = Dpy(display_);
    int opcode = 0, event = 0, error = 0;
    // 2.2: raw events come whichever client grabs the keyboard.
    int major = 2, minor = 2;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    if (XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1) != Success) return;
    rawKeysOpcode_ = opcode;
    // Selected first: a change after this question comes as an event.
    keysDown_ = AskKeysDown();
}

bool X11Connection::CheckScreen(ToolkitFailure& failure) {
    ::Display* dpy = Dpy(display_);
    if (!AcceptedDepth(DefaultDepth(dpy, DefaultScreen(dpy)))) {
        failure = ToolkitFailure::ColourDepth;
        return false;
    }
    SetDeadline(AnswerTimeoutMs, ToolkitFailure::DisplayAnswer);
    XSync(dpy, False);
    protocolErrorSeen = false;
    const auto previous = XSetErrorHandler(NoteProtocolError);
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSync(dpy, False);
    const bool made = probe != 0 && !protocolErrorSeen;
    if (probe != 0) XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    CancelDeadline();
    if (!made) failure = ToolkitFailure::WindowOnDisplay;
    return made;
}

std::pair<int32_t, int32_t> X11Connection::ScreenSize() const {
    ::Display* dpy = Dpy(display_);
    if (dpy == nullptr) return {0, 0};
    return {DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
}

void X11Connection::EndProcessWhenLost() {
    if (display_ == nullptr) return;
    XSetIOErrorHandler(EndOnIoError);
    WatchDisplaySocket(ConnectionNumber(Dpy(display_)));
}

void X11Connection::Close() {
    if (display_ == nullptr) return;
    WatchDisplaySocket(-1);
    XSetIOErrorHandler(nullptr);
    XCloseDisplay(Dpy(display_));
    display_ = nullptr;
    rawKeysOpcode_ = 0;
    keymapEvents_ = 0;
    escapeKeys_.reset();
    keysDown_.reset();
    watchedWindow_ = 0;
}

void X11Connection::Service() {
    if (display_ == nullptr) return;
    ::Display* dpy = Dpy(display_);
    // XPending reads what has arrived; a connection closed by the server goes to the I/O error
    // handler from here.
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        Take(&ev);
    }
}

bool X11Connection::AwaitEvents(int32_t timeoutMs) {
    if (display_ == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!WaitForEvent(Dpy(display_), deadline)) return false;
    Service();
    return true;
}

void X11Connection::Take(void* event) {
    auto& ev = *static_cast<XEvent*>(event);
    if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        LookUpEscape();
    } else if (keymapEvents_ != 0 && ev.type == keymapEvents_) {
        LookUpEscape();
    } else if (ev.type == DestroyNotify && watchedWindow_ != 0 &&
               ev.xdestroywindow.window == watchedWindow_) {
        EndWithFailure(ToolkitFailure::WindowDestroyed);
    } else if (ev.type == GenericEvent && ev.xcookie.extension == rawKeysOpcode_ &&
               rawKeysOpcode_ != 0 && XGetEventData(Dpy(display_), &ev.xcookie)) {
        const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
        if (raw->detail >= 0 && raw->detail < static_cast<int>(Keycodes))
            keysDown_[static_cast<size_t>(raw->detail)] = ev.xcookie.evtype == XI_RawKeyPress;
        XFreeEventData(Dpy(display_), &ev.xcookie);
    }
    if (watcher_) watcher_(event);
}

bool X11Connection::EscapeHeld() {
    if (rawKeysOpcode_ == 0) return EscapeHeldAsked();
    if (display_ == nullptr) return false;
    Service();
    return (keysDown_ & escapeKeys_).any();
}

bool X11Connection::EscapeHeldAsked() {
    if (display_ == nullptr) return false;
    Service();
    return escapeKeys_.any() && (AskKeysDown() & escapeKeys_).any();
}

std::bitset<X11Connection::Keycodes> X11Connection::AskKeysDown() {
    char keys[32];
    XQueryKeymap(Dpy(display_), keys);
    std::bitset<Keycodes> down;
    for (size_t code = 0; code < Keycodes; ++code)
        down[code] = (keys[code / 8] >> (code % 8) & 1) != 0;
    return down;
}

void X11Connection::WatchWindow(uint64_t window) {
    if (display_ == nullptr) return;
    ::Display* dpy = Dpy(display_);
    if (watchedWindow_ != 0 && watchedWindow_ != window)
        XSelectInput(dpy, static_cast<Window>(watchedWindow_), NoEventMask);
    watchedWindow_ = window;
    if (window != 0) XSelectInput(dpy, static_cast<Window>(window), StructureNotifyMask);
    XFlush(dpy);
}

std::optional<FrameExtents> X11Connection::RequestFrameExtents(uint64_t window, int32_t timeoutMs) {
    if (display_ == nullptr) return std::nullopt;
    ::Display* dpy = Dpy(display_);
    const Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    if (!WindowManagerSupports(dpy, request)) return std::nullopt;
    const auto w = static_cast<Window>(window);
    const long watched = window == watchedWindow_ ? StructureNotifyMask : NoEventMask;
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
    while (!answer && WaitForEvent(dpy, deadline)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == PropertyNotify && ev.xproperty.atom == extents)
            answer = ReadFrameExtents(dpy, w, extents);
        else
            Take(&ev);
    }
    XSelectInput(dpy, w, watched);
    XFlush(dpy);
    return answer;
}

void X11Connection::SetDesktopFileName(uint64_t window, const std::string& name) {
    if (display_ == nullptr) return;
    ::Display* dpy = Dpy(display_);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    for (const char* property : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        XChangeProperty(dpy, static_cast<Window>(window), XInternAtom(dpy, property, False), utf8,
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size()));
    }
    // Before Qt maps the window through its own connection.
    XSync(dpy, False);
}

void X11Connection::FollowKeymap() {
    ::Display* dpy = Dpy(display_);
    // A server with XKB tells its clients of a new keymap (setxkbmap) in its own events, and
    // only the others in MappingNotify.
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor)) {
        const unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        if (XkbSelectEvents(dpy, XkbUseCoreKbd, changes, changes)) keymapEvents_ = event;
    }
    LookUpEscape();
}

void X11Connection::LookUpEscape() {
    ::Display* dpy = Dpy(display_);
    escapeKeys_.reset();
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(dpy, &first, &last);
    if (first < 0 || last >= static_cast<int>(Keycodes) || last < first) return;
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(first), last - first + 1, &perCode);
    if (map == nullptr) return;
    // Any group and level: a key that types Escape in some state of the keyboard is Escape.
    for (int code = first; code <= last; ++code) {
        for (int i = 0; i < perCode; ++i) {
            if (map[(code - first) * perCode + i] == XK_Escape)
                escapeKeys_[static_cast<size_t>(code)] = true;
        }
    }
    XFree(map);
}
