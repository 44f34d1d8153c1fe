#pragma once
// Whether Escape is held, on the program's own X connection (X11Connection feeds it the
// server's events). Xlib's types stay in the .cpp: its macros clash with Qt's.

#include <bitset>
#include <cstddef>

class X11Keyboard {
public:
    // Starts following the keymap and, where the server sends them (XInput 2.2), the raw key
    // events on `display` (a Display*), which has just been opened.
    void Start(void* display);
    // Forgets everything, for a display that is closing.
    void Reset();
    // Takes `event` (an XEvent*) when it is one of the keyboard's: a keymap change or a raw
    // key event; true when it was.
    bool Take(void* display, void* event);
    // Whether a key that types Escape in the current keymap (Escape itself, or Caps Lock made
    // Escape, ...) is down in the keyboard's current state, whichever window has the focus:
    // from the raw key events where they come, so that no round trip is needed; asked of the
    // server otherwise.
    bool EscapeHeld(void* display);
    // The same, always asked of the server.
    bool EscapeHeldAsked(void* display);

private:
    static constexpr size_t Keycodes = 256;

    void FollowKeymap(void* display);
    void LookUpEscape(void* display);
    void WatchRawKeys(void* display);
    static std::bitset<Keycodes> AskKeysDown(void* display);

    std::bitset<Keycodes> escapeKeys_;  // the keycodes that type Escape; none: no Escape
    int rawKeysOpcode_ = 0;           // XInput's major opcode once its raw key events come; 0: none
    int keymapEvents_ = 0;            // the type of XKB's events once they come; 0: none
    std::bitset<Keycodes> keysDown_;  // from raw key events
};
