#pragma once
// The program's own connection to the X server, beside Qt's: the start-up check, the state of
// the Escape key, the window manager's frame extents, the end of the run when the server goes
// away or the window is destroyed, and the events of the program's own windows. Xlib's headers stay
// inside the .cpp files: their macros (None, Bool, Status, KeyPress, ...) clash with Qt's.

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/failure.h"

struct FrameExtents {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

class X11Connection {
public:
    X11Connection() = default;
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection() { Close(); }

    // How long the server may take to answer in Open and CheckScreen before the process ends
    // with ToolkitFailure::DisplayAnswer (EndWithFailure).
    static constexpr int32_t AnswerTimeoutMs = 5000;

    // Connects to $DISPLAY; false when it cannot (ToolkitFailure::OpenDisplay). From then on
    // a broken connection ends the process (EndOnLostDisplay), as does a crash once the server
    // has closed it.
    bool Open();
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
    bool AwaitEvents(int32_t timeoutMs);
    // Every event taken from now on is also shown to `watcher` (an XEvent*); none: stop.
    void Watch(std::function<void(const void* event)> watcher) { watcher_ = std::move(watcher); }
    // The Display*, for requests of the program's own windows; nullptr when closed.
    void* Handle() const { return display_; }
    // Whether a key that types Escape in the current keymap (Escape itself, or Caps Lock made
    // Escape, ...) is down in the keyboard's current state, whichever window has the focus:
    // followed from the server's raw key events (XInput 2) where it sends them, so that no
    // round trip is needed; asked of the server otherwise. A keymap change is followed.
    bool EscapeHeld();
    // The same, always asked of the server: what EscapeHeld answers where no raw key events
    // come (for the tests, which meet no such server). Keymap changes are taken first.
    bool EscapeHeldAsked();
    // From now on `window` destroyed by anyone but this process ends it with
    // ToolkitFailure::WindowDestroyed (EndWithFailure). 0: no window watched.
    void WatchWindow(uint64_t window);
    // The frame the window manager will put round `window` (not yet mapped), when the manager
    // answers _NET_REQUEST_FRAME_EXTENTS within `timeoutMs`; nullopt otherwise.
    std::optional<FrameExtents> RequestFrameExtents(uint64_t window, int32_t timeoutMs);
    // Names the desktop entry of `window` (not yet mapped) the way GNOME (_GTK_APPLICATION_ID)
    // and KDE (_KDE_NET_WM_DESKTOP_FILE) look for it; Qt's xcb plugin sets neither.
    void SetDesktopFileName(uint64_t window, const std::string& name);

private:
    static constexpr size_t Keycodes = 256;

    // XEvent*: follows keyboard mapping changes, raw key events and the watched window's end
    void Take(void* event);
    void FollowKeymap();
    void LookUpEscape();
    void WatchRawKeys();
    std::bitset<Keycodes> AskKeysDown();

    void* display_ = nullptr;           // Display*
    std::bitset<Keycodes> escapeKeys_;  // the keycodes that type Escape; none: no Escape
    int rawKeysOpcode_ = 0;           // XInput's major opcode once its raw key events come; 0: none
    int keymapEvents_ = 0;            // the type of XKB's events once they come; 0: none
    std::bitset<Keycodes> keysDown_;  // from raw key events
    uint64_t watchedWindow_ = 0;
    std::function<void(const void*)> watcher_;
};
