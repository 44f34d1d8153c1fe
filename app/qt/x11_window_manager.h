#pragma once
// What the program tells the X window manager of its window and asks of it, on the program's
// own connection (X11Connection), before Qt maps the window.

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
