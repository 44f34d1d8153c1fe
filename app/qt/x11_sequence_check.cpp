#include "app/qt/x11_sequence_check.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>

#include "app/qt/fatal_end.h"

namespace {

// The checked connection: its Display* and the descriptor that tells its xcb connection from
// the others (Xlib-xcb's header, which would give the connection itself, is not needed then).
std::atomic<::Display*> checkedDisplay{nullptr};
std::atomic<int> checkedSocket{-1};

using PollForEvent = xcb_generic_event_t* (*)(xcb_connection_t*);

// xcb's own definition of `name`, the one after the program's.
PollForEvent Next(const char* name) {
    return reinterpret_cast<PollForEvent>(dlsym(RTLD_NEXT, name));
}

// An answer to a request not sent yet: its sequence number past the last one sent, as xcb
// widens the 16 bits on the wire to 32 and as Xlib compares them (modulo 2^32). Xlib calls in
// with the display locked: the number is read as it stands (XNextRequest would lock it again).
bool AnswersUnsent(::Display* dpy, const xcb_generic_event_t& event) {
    const auto lastSent = static_cast<uint32_t>(NextRequest(dpy) - 1);
    return static_cast<int32_t>(event.full_sequence - lastSent) > 0;
}

xcb_generic_event_t* Checked(xcb_connection_t* c, xcb_generic_event_t* event) {
    if (event == nullptr) return event;
    ::Display* dpy = checkedDisplay.load();
    if (dpy == nullptr || xcb_get_file_descriptor(c) != checkedSocket.load()) return event;
    if (AnswersUnsent(dpy, *event)) EndOnLostDisplay();
    return event;
}

}  // namespace

void CheckSequenceNumbers(void* display) {
    auto* dpy = static_cast<::Display*>(display);
    checkedDisplay.store(nullptr);
    checkedSocket.store(dpy != nullptr ? ConnectionNumber(dpy) : -1);
    checkedDisplay.store(dpy);
}

// The definitions Xlib's calls reach (the program's come before libxcb's).
extern "C" {

__attribute__((visibility("default"))) xcb_generic_event_t* xcb_poll_for_event(
    xcb_connection_t* c) {
    static const PollForEvent next = Next("xcb_poll_for_event");
    return Checked(c, next(c));
}

__attribute__((visibility("default"))) xcb_generic_event_t* xcb_poll_for_queued_event(
    xcb_connection_t* c) {
    static const PollForEvent next = Next("xcb_poll_for_queued_event");
    return Checked(c, next(c));
}

__attribute__((visibility("default"))) xcb_generic_event_t* xcb_wait_for_event(
    xcb_connection_t* c) {
    static const PollForEvent next = Next("xcb_wait_for_event");
    return Checked(c, next(c));
}

}  // extern "C"
