/*
 * Answers whether Escape is held by intersecting two sets of keycodes: those the keymap gives
 * Escape, and those that are down. The first is rebuilt at the start and at each keymap event. The
 * second starts as a snapshot and follows the raw key events, or is asked of the server each time
 * where those could not be selected. Both kinds of event come in through Take, so pending events
 * must be passed there before EscapeHeld is asked.
 */
#include "app/qt/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {

::Display* Dpy(void* d) {
    return static_cast<::Display*>(d);
}

}  // namespace

void X11Keyboard::Start(void* display) {
    FollowKeymap(display);
    WatchRawKeys(display);
}

void X11Keyboard::Reset() {
    rawKeysOpcode_ = 0;
    keymapEvents_ = 0;
    escapeKeys_.reset();
    keysDown_.reset();
}

bool X11Keyboard::Take(void* display, void* event) {
    auto& ev = *static_cast<XEvent*>(event);
    if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        LookUpEscape(display);
        return true;
    }
    // XKB sends its events under one type, and both kinds selected in FollowKeymap call for the
    // same new lookup.
    if (keymapEvents_ != 0 && ev.type == keymapEvents_) {
        LookUpEscape(display);
        return true;
    }
    if (ev.type == GenericEvent && ev.xcookie.extension == rawKeysOpcode_ && rawKeysOpcode_ != 0 &&
        XGetEventData(Dpy(display), &ev.xcookie)) {
        const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
        // The bitset's index is not checked, so a detail outside 0 to 255 is dropped.
        if (raw->detail >= 0 && raw->detail < static_cast<int>(Keycodes))
            keysDown_[static_cast<size_t>(raw->detail)] = ev.xcookie.evtype == XI_RawKeyPress;
        XFreeEventData(Dpy(display), &ev.xcookie);
        return true;
    }
    return false;
}

bool X11Keyboard::EscapeHeld(void* display) {
    if (rawKeysOpcode_ == 0) return EscapeHeldAsked(display);
    // Keys are kept by keycode and matched only here, so a keymap changed while a key is down
    // counts at once.
    return (keysDown_ & escapeKeys_).any();
}

bool X11Keyboard::EscapeHeldAsked(void* display) {
    // With no key for Escape, the round trip is spared.
    return escapeKeys_.any() && (AskKeysDown(display) & escapeKeys_).any();
}

void X11Keyboard::WatchRawKeys(void* display) {
    ::Display* dpy = Dpy(display);
    int opcode = 0, event = 0, error = 0;
    // 2.2: raw events come whichever client grabs the keyboard.
    int major = 2, minor = 2;
    // XIQueryVersion replaces major and minor with what the server agrees to: 2.1 is turned down,
    // 2.2 passes. Each early return leaves rawKeysOpcode_ at 0, which makes EscapeHeld ask the
    // server.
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
    keysDown_ = AskKeysDown(display);
}

std::bitset<X11Keyboard::Keycodes> X11Keyboard::AskKeysDown(void* display) {
    char keys[32];
    XQueryKeymap(Dpy(display), keys);
    std::bitset<Keycodes> down;
    // One bit per keycode, lowest bit first: keycode 38 is bit 6 of byte 4.
    for (size_t code = 0; code < Keycodes; ++code)
        down[code] = (keys[code / 8] >> (code % 8) & 1) != 0;
    return down;
}

void X11Keyboard::FollowKeymap(void* display) {
    ::Display* dpy = Dpy(display);
    // A server with XKB tells its clients of a new keymap (setxkbmap) in its own events, and
    // only the others in MappingNotify.
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor)) {
        const unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        if (XkbSelectEvents(dpy, XkbUseCoreKbd, changes, changes)) keymapEvents_ = event;
    }
    // Looked up after the selection, so that a change in between still comes as an event.
    LookUpEscape(display);
}

void X11Keyboard::LookUpEscape(void* display) {
    ::Display* dpy = Dpy(display);
    // Emptied first: if the keymap cannot be read, no key counts as Escape.
    escapeKeys_.reset();
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(dpy, &first, &last);
    if (first < 0 || last >= static_cast<int>(Keycodes) || last < first) return;
    // The map is flat, perCode keysyms for each keycode: with first 8 and perCode 7, those of
    // keycode 9 start at index 7.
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
