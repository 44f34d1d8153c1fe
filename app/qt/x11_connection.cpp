/*
 * Holds one Xlib connection and ends the process when the server falls silent, goes away or loses
 * the watched window. Open sets a deadline that Answered pushes back, EndStartUp lifts,
 * BoundShutDown sets again and Close cancels. Events leave Xlib's queue through Service, which
 * hands each to Take: first the keyboard, then the check for the watched window's end, then the
 * two watchers. The questions about Escape run Service first, so that they are answered from
 * events already arrived.
 */
#include "app/qt/x11_connection.h"

#include <X11/Xlib.h>
#include <poll.h>

#include "app/qt/colour_depth.h"
#include "app/qt/deadline.h"
#include "app/qt/display_socket.h"
#include "app/qt/fatal_end.h"
#include "app/qt/x11_sequence_check.h"

namespace {

::Display* Dpy(void* d) {
    return static_cast<::Display*>(d);
}

// Xlib reports protocol errors through one process-wide handler; the check below catches the
// errors of its own requests while Qt does not exist yet.
bool protocolErrorSeen = false;
// Returns where Xlib's default handler would exit, so that a refused request is only a failed
// check.
int NoteProtocolError(::Display*, XErrorEvent*) {
    protocolErrorSeen = true;
    return 0;
}

int EndOnIoError(::Display*) {
    EndOnLostDisplay();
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
        // With display_ null Close returns at once, so a failed open takes back the handler and
        // the deadline itself.
        XSetIOErrorHandler(nullptr);
        CancelDeadline();
        return false;
    }
    CheckSequenceNumbers(display_);
    bounded_ = true;
    EndProcessWhenLost();
    keyboard_.Start(display_);
    Answered();
    return true;
}

void X11Connection::Answered() {
    if (bounded_) SetDeadline(AnswerTimeoutMs, ToolkitFailure::DisplayAnswer);
}

void X11Connection::EndStartUp() {
    if (display_ == nullptr || !bounded_) return;
    // Still under the deadline: bounded_ falls only after the answer, or a server silent here
    // would be waited for without end.
    XSync(Dpy(display_), False);
    bounded_ = false;
    CancelDeadline();
}

void X11Connection::BoundShutDown() {
    if (display_ == nullptr || bounded_) return;
    // Set before Answered, which does nothing while bounded_ is false.
    bounded_ = true;
    Answered();
}

// Call only while the connection is open.
bool X11Connection::CheckScreen(ToolkitFailure& failure) {
    ::Display* dpy = Dpy(display_);
    if (!AcceptedDepth(DefaultDepth(dpy, DefaultScreen(dpy)))) {
        failure = ToolkitFailure::ColourDepth;
        return false;
    }
    // Errors of earlier requests come in here, under the previous handler, and do not count
    // against the probe.
    XSync(dpy, False);
    protocolErrorSeen = false;
    const auto previous = XSetErrorHandler(NoteProtocolError);
    // Xlib picks the window's id itself, without asking the server, so a refusal shows only as an
    // error by the next XSync.
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSync(dpy, False);
    const bool made = probe != 0 && !protocolErrorSeen;
    if (probe != 0) XDestroyWindow(dpy, probe);
    // Destroying a probe that was refused raises an error of its own; it has to arrive before the
    // previous handler is back.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    Answered();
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
    // Given up before XCloseDisplay frees the descriptor, whose number the next file opened may
    // get.
    WatchDisplaySocket(-1);
    CheckSequenceNumbers(nullptr);
    XSetIOErrorHandler(nullptr);
    XCloseDisplay(Dpy(display_));
    display_ = nullptr;
    // The bound of a start-up that failed, or of the shutdown, covered the close too.
    if (bounded_) CancelDeadline();
    bounded_ = false;
    owedSince_.reset();
    keyboard_.Reset();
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
        // Whatever event comes shows that the server is alive, not only the one awaited.
        owedSince_.reset();
        Take(&ev);
    }
}

bool X11Connection::AwaitEvents(int32_t timeoutMs) {
    if (display_ == nullptr) return false;
    const auto now = std::chrono::steady_clock::now();
    // Kept across calls that time out: silent waits of 1000 ms back to back bring the time owed to
    // about 1000, 2000 and so on, until 5000 ends the process.
    if (!owedSince_) owedSince_ = now;
    if (WaitForEvent(now + std::chrono::milliseconds(timeoutMs))) {
        Service();
        return true;
    }
    const auto owed = std::chrono::steady_clock::now() - *owedSince_;
    if (owed >= std::chrono::milliseconds(AnswerTimeoutMs))
        EndWithFailure(ToolkitFailure::DisplayAnswer);
    return false;
}

bool X11Connection::WaitForEvent(std::chrono::steady_clock::time_point deadline) {
    if (display_ == nullptr) return false;
    ::Display* dpy = Dpy(display_);
    // XPending comes before poll because events may already lie in Xlib's queue, where poll cannot
    // see them. It is asked again after each poll, which also wakes for a signal or for bytes that
    // make no event.
    while (XPending(dpy) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond left counts as none. A deadline already past still gets
        // the one look at the queue above.
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    return true;
}

// The watchers see the keyboard's events too, but the data of a raw key event has been freed by
// then.
void X11Connection::Take(void* event) {
    const auto& ev = *static_cast<XEvent*>(event);
    if (!keyboard_.Take(display_, event) && ev.type == DestroyNotify && watchedWindow_ != 0 &&
        ev.xdestroywindow.window == watchedWindow_)
        EndWithFailure(ToolkitFailure::WindowDestroyed);
    if (watcher_) watcher_(event);
    if (frameWatcher_) frameWatcher_(event);
}

bool X11Connection::EscapeHeld() {
    if (display_ == nullptr) return false;
    Service();
    return keyboard_.EscapeHeld(display_);
}

bool X11Connection::EscapeHeldAsked() {
    if (display_ == nullptr) return false;
    Service();
    return keyboard_.EscapeHeldAsked(display_);
}

// Take cannot tell who destroyed the window, so pass 0 before this process destroys it itself.
void X11Connection::WatchWindow(uint64_t window) {
    if (display_ == nullptr) return;
    ::Display* dpy = Dpy(display_);
    if (watchedWindow_ != 0 && watchedWindow_ != window)
        XSelectInput(dpy, static_cast<Window>(watchedWindow_), NoEventMask);
    watchedWindow_ = window;
    // This mask is what brings DestroyNotify. Event masks are kept per client, so what Qt selected
    // on the same window through its own connection stays.
    if (window != 0) XSelectInput(dpy, static_cast<Window>(window), StructureNotifyMask);
    XFlush(dpy);
}
