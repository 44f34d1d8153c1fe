#pragma once
// What the program tells the X window manager of its window and asks of it, on the program's
// own connection (X11Connection), before Qt maps the window; and the frame the manager has put
// round it, measured once it is mapped, where the manager says nothing of its frame.

#include <cstdint>
#include <optional>
#include <string>

#include "app/qt/x11_connection.h"

struct FrameExtents {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// The frame the window manager will put round `window` (not yet mapped), when the manager
// answers _NET_REQUEST_FRAME_EXTENTS within `timeoutMs`; nullopt otherwise. The connection's
// other events that come meanwhile are taken as usual.
std::optional<FrameExtents> RequestFrameExtents(X11Connection& x11, uint64_t window,
                                                int32_t timeoutMs);
// Names the desktop entry of `window` (not yet mapped) the way GNOME (_GTK_APPLICATION_ID)
// and KDE (_KDE_NET_WM_DESKTOP_FILE) look for it; Qt's xcb plugin sets neither.
void SetDesktopFileName(X11Connection& x11, uint64_t window, const std::string& name);

// The frame round a mapped window: the window's top-level ancestor (the root's child that holds
// it, which the window manager made), its outer box in the root's pixels, borders included,
// and how far that box reaches past the window on each side.
struct MappedFrame {
    uint64_t window = 0;  // the ancestor
    int32_t x = 0, y = 0, width = 0, height = 0;
    FrameExtents extents;
};

// `window`'s frame as it is now; nullopt while `window` is a child of the root itself (no
// manager, or not yet reparented), or gone. The frame's own moves and changes of size come as
// events on the connection from then on (StructureNotify), as `window`'s do (WatchWindow).
std::optional<MappedFrame> MeasureFrame(X11Connection& x11, uint64_t window);

// Whether `event` (an XEvent*) may have moved or changed the frame round `window`: `window`
// reparented, mapped, moved or resized (the manager's own notices of a move too), or the
// top-level ancestor `frame` moved or resized.
bool MayMoveFrame(const void* event, uint64_t window, uint64_t frame);
