#pragma once
// The canvas and the trackbars as a screen reader meets them, through Microsoft Active
// Accessibility: each answers WM_GETOBJECT for its client area with the system's standard
// accessible object for the window, with the name, description and role given here (and, for
// a trackbar, its position in degrees as the value).

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <oleacc.h>
// clang-format on

#include <string>

struct AccessibleText {
    std::wstring name;
    std::wstring description;
    LONG role;             // ROLE_SYSTEM_...
    bool degrees = false;  // the value is the trackbar's position, read out in degrees
};

// The answer to WM_GETOBJECT(wp, OBJID_CLIENT) sent to `window`: its annotated accessible
// object; 0 when it cannot be made. Callers pass requests for other objects on. The thread
// must have joined COM's multithreaded apartment, so that requests from other processes are
// answered on COM's threads instead of waiting for this thread's message loop.
LRESULT AnswerGetObject(HWND window, WPARAM wp, const AccessibleText& text);

// Makes the trackbar `slider` answer WM_GETOBJECT with `text`, which must outlive it.
bool AnnotateTrackbar(HWND slider, const AccessibleText& text);
