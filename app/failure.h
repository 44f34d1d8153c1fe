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
    X(NoFailure, "") \
    /* Any backend. */ \
    X(CannotOpenWindow, "cannot open the window") \
    X(CannotCreateCanvas, "cannot create the canvas") \
    X(CannotCreateSlider, "cannot create slider {}") \
    X(CalledOutOfOrder, "the toolkit's {} was called out of order") \
    /* Qt. */ \
    X(PlatformPlugin, "Qt's {} platform plugin is not installed") \
    X(OpenDisplay, "cannot open the display") \
    X(RuntimeDirectory, "cannot make a private runtime directory") \
    X(NoScreen, "the display has no screen") \
    X(UnsupportedPlatform, "the platform \"{}\" is not supported; QT_QPA_PLATFORM may name xcb or wayland") \
    X(ColourDepth, "the screen offers neither 32-, 30-, 24-, 16- nor 15-bit colour") \
    X(WindowOnDisplay, "cannot make a window on the display") \
    X(LostDisplay, "lost the connection to the display") \
    X(DisplayAnswer, "the display does not answer") \
    X(WindowDestroyed, "the window was destroyed") \
    X(Thread, "cannot start a thread (a limit on memory or processes)") \
    /* Win32. */ \
    X(Trackbar, "the trackbar control is not available") \
    X(WindowClasses, "cannot register the window classes") \
    X(Direct3D, "Direct3D 9 is not available (no display mode in X8R8G8B8, R5G6B5 or X1R5G5B5)") \
    /* The web page. */ \
    X(CanvasContext, "the browser gives the canvas no 2D context") \
    X(AnotherToolkit, "another toolkit is open in this page")
// clang-format on

#define POLYHEDRA_FAILURE_NAME(name, text) name,
enum class ToolkitFailure : int32_t { POLYHEDRA_TOOLKIT_FAILURES(POLYHEDRA_FAILURE_NAME) };
#undef POLYHEDRA_FAILURE_NAME

#define POLYHEDRA_FAILURE_TEXT(name, text) text,
inline constexpr const char* FailureTexts[] = {POLYHEDRA_TOOLKIT_FAILURES(POLYHEDRA_FAILURE_TEXT)};
#undef POLYHEDRA_FAILURE_TEXT

// The failure's text with `detail` in place of its "{}"; a detail with a control byte, a byte
// that is not UTF-8 or a quote in it is shown quoted as names are (app/quoted_text.h), in
// place of the text's own quotes. "" for NoFailure.
std::string FailureText(ToolkitFailure failure, std::string_view detail = {});
