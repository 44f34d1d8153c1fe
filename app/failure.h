#pragma once
// Every failure a toolkit reports, and the one text of each, the same on every backend. A text
// completes "polyhedra: ..." (the shell's line on stderr, the page's failure line; the Windows
// message box puts it in plain words of its own); "{}" in it stands for the failure's detail,
// the one word that differs from case to case (a slider's number, a platform's name).

#include <cstdint>
#include <string>
#include <string_view>

// X(name, text): the list the enum and the table are both made from, one line a failure.
// clang-format off
#define POLYHEDRA_TOOLKIT_FAILURES(X) \
    X(kNone, "") \
    /* Any backend. */ \
    X(kOpenWindow, "cannot open the window") \
    X(kCreateCanvas, "cannot create the canvas") \
    X(kCreateSlider, "cannot create slider {}") \
    X(kOutOfOrder, "the toolkit's {} was called out of order") \
    /* Qt. */ \
    X(kPlatformPlugin, "Qt's {} platform plugin is not installed") \
    X(kOpenDisplay, "cannot open the display") \
    X(kRuntimeDirectory, "cannot make a private runtime directory") \
    X(kNoScreen, "the display has no screen") \
    X(kUnsupportedPlatform, "the platform \"{}\" is not supported; QT_QPA_PLATFORM may name xcb or wayland") \
    X(kColourDepth, "the screen offers neither 32-, 30-, 24-, 16- nor 15-bit colour") \
    X(kWindowOnDisplay, "cannot make a window on the display") \
    X(kLostDisplay, "lost the connection to the display") \
    X(kDisplayAnswer, "the display does not answer") \
    X(kWindowDestroyed, "the window was destroyed") \
    X(kThread, "cannot start a thread (a limit on memory or processes)") \
    /* Win32. */ \
    X(kTrackbar, "the trackbar control is not available") \
    X(kWindowClasses, "cannot register the window classes") \
    X(kDirect3D, "Direct3D 9 is not available (no display mode in X8R8G8B8, R5G6B5 or X1R5G5B5)") \
    /* The web page. */ \
    X(kCanvasContext, "the browser gives the canvas no 2D context") \
    X(kAnotherToolkit, "another toolkit is open in this page")
// clang-format on

#define POLYHEDRA_FAILURE_NAME(name, text) name,
enum class ToolkitFailure : int32_t { POLYHEDRA_TOOLKIT_FAILURES(POLYHEDRA_FAILURE_NAME) };
#undef POLYHEDRA_FAILURE_NAME

#define POLYHEDRA_FAILURE_TEXT(name, text) text,
inline constexpr const char* kFailureTexts[] = {POLYHEDRA_TOOLKIT_FAILURES(POLYHEDRA_FAILURE_TEXT)};
#undef POLYHEDRA_FAILURE_TEXT

// The failure's text with `detail` in place of its "{}"; "" for kNone.
std::string FailureText(ToolkitFailure failure, std::string_view detail = {});
