#pragma once
// The D-Bus session bus, as Qt will look for it. Qt waits for the bus without a limit of its
// own (its first connection, and the accessibility bus found through it), so the program
// asks first, with a limit, and keeps Qt away from a bus that does not answer.

#include <cstdint>
#include <string>

// How long the session bus and the accessibility bus together may take to answer.
inline constexpr int32_t BusAnswerTimeoutMs = 1000;

// Sets DBUS_SESSION_BUS_ADDRESS to an address that connects nowhere ("disabled:"), so that
// Qt's features that need a bus (accessibility, the desktop's settings) stay off, when
// - no address is set and the runtime directory holds no session bus: libdbus would start a
//   bus of its own for the display (dbus-launch and a dbus-daemon) that outlives the program;
// - the session bus, or the accessibility bus it names, does not answer within
//   BusAnswerTimeoutMs (BusAnswers).
// Callers must call it before the runtime directory is changed and before the
// QGuiApplication is made.
void PrepareSessionBus();

// Whether the D-Bus server at `address` (any address libdbus, and so Qt, takes: a list is
// tried in order) takes a connection, lets this user in and answers Hello within
// `timeoutMs`; when it does and org.a11y.Bus is on it, whether the accessibility bus that
// service names does the same in the time left. Asked through libdbus, as Qt asks, in a
// child process that is killed at the deadline: libdbus connects and looks host names up
// without a limit of its own.
bool BusAnswers(const std::string& address, int32_t timeoutMs);
