#pragma once
// The Win32 backend's window classes and styles, shared with its tests. MakeToolkit() makes
// the backend itself.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <commctrl.h>
// clang-format on

inline constexpr const wchar_t* MainWindowClass = L"PolyhedraWindow";
inline constexpr const wchar_t* CanvasClass = L"PolyhedraCanvas";

// A caption with a close box; no resizing border, no minimise or maximise box. The children
// cover the whole client area and clip the window's own painting.
inline constexpr DWORD MainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD SliderStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ;
