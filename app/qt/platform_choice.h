#pragma once
// Which of Qt's platforms the program runs on, decided and checked before any Qt application
// object exists: Qt ends the process with its own message when its platform cannot start, so
// everything that can fail there is tried first.

#include <QStringList>
#include <cstdint>
#include <string>

#include "app/failure.h"

// How long a Wayland compositor may take to take the connection and answer a first round trip
// before it counts as not answering, as an X server does (X11Connection::AnswerTimeoutMs).
inline constexpr int32_t CompositorAnswerTimeoutMs = 5000;

enum class PlatformKind { X11, Wayland, Offscreen, Other };

struct PlatformChoice {
    PlatformKind kind = PlatformKind::X11;
    std::string name;  // Qt's name for it, as QT_QPA_PLATFORM takes it
    // X11 chosen because the session's Wayland compositor did not answer: an X display that
    // cannot be opened either is then said as ToolkitFailure::DisplayAnswer.
    bool waylandSilent = false;
};

// QT_QPA_PLATFORM when it is set and names xcb, a Wayland platform or offscreen (which the
// tests use), any other platform being refused; otherwise Wayland when the session is a
// Wayland one whose display answers and Qt has its plugin, else X11. Checks that the platform's
// plugin is installed and, for Wayland, that its display answers within
// CompositorAnswerTimeoutMs (ToolkitFailure::DisplayAnswer when it takes the connection and
// then says nothing; X11 is checked by X11Connection).
// A choice of its own it puts into QT_QPA_PLATFORM, and a Wayland display's socket into
// WAYLAND_DISPLAY as an absolute path, so that Qt takes exactly what was checked whatever
// becomes of XDG_RUNTIME_DIR afterwards. Options after the name ("xcb:...") stay for Qt.
// On failure `failure` says why; PlatformPlugin's and UnsupportedPlatform's detail is
// choice.name.
bool ChoosePlatform(PlatformChoice& choice, ToolkitFailure& failure);
// The same, with the plugins looked for in `pluginDirectories` only.
bool ChoosePlatform(const QStringList& pluginDirectories, PlatformChoice& choice,
                    ToolkitFailure& failure);

// Where Qt looks for platform plugins: its own variables first, then its installed plugins.
QStringList PlatformPluginDirectories();
