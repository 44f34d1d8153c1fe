#pragma once
// What the backend arranges in the process around Qt: a private runtime directory when the
// session gives none, the termination signals, Qt's messages, and the few ways the program ends
// on its own: the display gone away, a display that does not answer, the window destroyed.

#include <cstdint>

#include "app/failure.h"

// Makes sure XDG_RUNTIME_DIR names a directory of ours with mode 0700, so that Qt has nothing
// to warn about: when it is unset or unusable, a private one in the temporary directory, the
// same one at every run (a run that ends or is killed leaves no new one). False when none can
// be made (ToolkitFailure::RuntimeDirectory).
bool PrepareRuntimeDirectory();

// SIGTERM, SIGINT and SIGHUP: until TakeCloseRequests they end the process at once, as they
// would without the program (its status tells which), whatever start-up is waiting in; from
// then on each sets a flag that the main loop reads as a close request.
void CatchTerminationSignals();
void TakeCloseRequests();
void RestoreTerminationSignals();
// Whether a termination signal arrived since the last call that returned true.
bool TakeTerminationRequest();

// SIGPIPE ignored until RestoreBrokenPipes. Xlib and Qt's xcb plugin write to the display's
// socket without holding the signal back, so a server gone between their poll and their write
// would end the process by SIGPIPE; ignored, the write fails, and the connection's end is
// reported as the display's loss.
void IgnoreBrokenPipes();
void RestoreBrokenPipes();

// Routes Qt's messages: the xcb or Wayland plugin's report of a broken connection, and any
// message while the watched display socket is closed, end the process through
// EndOnLostDisplay; Qt's report of a thread it could not start ends it with ToolkitFailure::Thread;
// every other message goes to Qt's own handler, as it would without this.
void RouteQtMessages();
void RestoreQtMessages();

// The X display's socket, `fd`, watched until it is called with -1: a crash (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) while the server has closed it is the display's loss, so
// EndOnLostDisplay; any other crash goes on to the handler that was there before.
void WatchDisplaySocket(int fd);

// After `milliseconds`, unless CancelDeadline comes first, the end by EndWithFailure(failure):
// for a wait that has no time limit of its own.
void SetDeadline(int32_t milliseconds, ToolkitFailure failure);
void CancelDeadline();

// EndWithFailure(ToolkitFailure::LostDisplay).
[[noreturn]] void EndOnLostDisplay();
// Writes "polyhedra: " and the failure's text as one line on stderr and ends the process with
// status 1 at once, without running Qt's or anyone's exit handlers. Async-signal-safe; of
// threads that call it together, one writes its line and the others never return. For
// failures without a detail.
[[noreturn]] void EndWithFailure(ToolkitFailure failure);
