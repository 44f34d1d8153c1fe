#pragma once
// The program's own connection to the X server, beside Qt's: the start-up checks, the end of
// the run when the server goes away or the window is destroyed, and the events of the
// program's own windows, of which the keyboard's go to X11Keyboard (the state of Escape).
// What the window manager is told and answers: x11_window_manager.h. Xlib's headers stay
// inside the .cpp files: their macros (None, Bool, Status, KeyPress, ...) clash with Qt's.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "app/failure.h"
#include "app/qt/x11_keyboard.h"

class X11Connection {
public:
    X11Connection() = default;
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection() { Close(); }

    // How long the server may take to answer while waits on it are bounded (the start-up, the
    // shutdown, an answer owed) before the process ends with ToolkitFailure::DisplayAnswer
    // (EndWithFailure).
    static constexpr int32_t AnswerTimeoutMs = 5000;

    // Connects to $DISPLAY; false when it cannot (ToolkitFailure::OpenDisplay). From then on
    // a broken connection ends the process (EndOnLostDisplay), as do a crash once the server
    // has closed it and an answer to a request never sent (x11_sequence_check.h; of two
    // connections open at once, the last opened).
    // The start-up begins: until EndStartUp every wait on the server, on this connection and
    // on Qt's, is bounded, counted from the server's last answer (Open, CheckScreen, Answered).
    bool Open();
    // The start-up is over, its first picture drawn: once the server has answered one more
    // round trip it has taken all of it, and waits are no longer bounded from then on.
    void EndStartUp();
    // The shutdown begins: until Close, waits on the server are bounded again as in start-up
    // (the ends of the window and of the pictures wait for it).
    void BoundShutDown();
    // The server has just answered, here or on Qt's connection (Qt has started): while waits
    // are bounded, the bound counts from now.
    void Answered();
    // The default screen offers a colour depth the pictures can be shown in and takes a hidden
    // 1 x 1 window; when it does not, false and `failure` says which.
    bool CheckScreen(ToolkitFailure& failure);
    // The default screen's width and height in pixels; 0 x 0 when closed.
    std::pair<int32_t, int32_t> ScreenSize() const;
    // Sets the handler for a broken connection again, after anything else that sets Xlib's
    // process-wide one (Qt's xcb plugin does).
    void EndProcessWhenLost();
    void Close();

    // Takes what the server sent (keyboard mapping changes) without waiting; notices a server
    // that has gone away and ends the process then.
    void Service();
    // As Service, after waiting up to `timeoutMs` for something to arrive; false if nothing did.
    // What is awaited the server owes (a request's completion): when it has sent nothing for
    // AnswerTimeoutMs across such waits, the process ends with ToolkitFailure::DisplayAnswer.
    bool AwaitEvents(int32_t timeoutMs);
    // Whether an event is there to be read before `deadline`, waiting for it until then.
    bool WaitForEvent(std::chrono::steady_clock::time_point deadline);
    // Takes one event (an XEvent*) read from the connection: the keyboard's, the watched
    // window's end, then the watcher.
    void Take(void* event);
    // Every event taken from now on is also shown to `watcher` (an XEvent*); none: stop.
    void Watch(std::function<void(const void* event)> watcher) { watcher_ = std::move(watcher); }
    // The same, a second watcher beside it: the window's frame (x11_window_manager.h).
    void WatchFrame(std::function<void(const void* event)> watcher) {
        frameWatcher_ = std::move(watcher);
    }
    // The Display*, for requests of the program's own windows; nullptr when closed.
    void* Handle() const { return display_; }

    // X11Keyboard::EscapeHeld, after the events that have come are taken.
    bool EscapeHeld();
    // X11Keyboard::EscapeHeldAsked, the same: what EscapeHeld answers where no raw key events
    // come (for the tests, which meet no such server).
    bool EscapeHeldAsked();

    // From now on `window` destroyed by anyone but this process ends it with
    // ToolkitFailure::WindowDestroyed (EndWithFailure). 0: no window watched.
    void WatchWindow(uint64_t window);
    // The window WatchWindow watches; 0: none.
    uint64_t WatchedWindow() const { return watchedWindow_; }

private:
    void* display_ = nullptr;  // Display*
    bool bounded_ = false;     // from Open to EndStartUp, from BoundShutDown to Close
    // Since when the server has owed an answer (AwaitEvents) and sent nothing; none: owes none.
    std::optional<std::chrono::steady_clock::time_point> owedSince_;
    X11Keyboard keyboard_;
    uint64_t watchedWindow_ = 0;
    std::function<void(const void*)> watcher_;
    std::function<void(const void*)> frameWatcher_;
};
