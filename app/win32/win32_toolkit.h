#pragma once
// The Win32 backend's window classes and styles, shared with its tests. MakeToolkit() makes
// the backend itself.

#include <commctrl.h>
#include <windows.h>

inline constexpr const wchar_t* kMainWindowClass = L"PolyhedraWindow";
inline constexpr const wchar_t* kCanvasClass = L"PolyhedraCanvas";

// A caption with a close box; no resizing border, no minimise or maximise box. The children
// cover the whole client area and clip the window's own painting.
inline constexpr DWORD kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD kSliderStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ;
