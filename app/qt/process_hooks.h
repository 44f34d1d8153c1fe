#pragma once
// What the backend arranges in the process around Qt: a private runtime directory when the
// session gives none, termination signals taken as a close request, Qt's messages, and the
// one way the program ends on its own when the display goes away.

#include <string>

// Makes sure XDG_RUNTIME_DIR names a directory of ours with mode 0700, so that Qt has nothing
// to warn about: when it is unset or unusable, a private one in the temporary directory.
// False when none can be made (ToolkitFailure::kRuntimeDirectory).
bool PrepareRuntimeDirectory();

// SIGTERM and SIGINT set a flag instead of ending the process.
void CatchTerminationSignals();
void RestoreTerminationSignals();
// Whether a termination signal arrived since the last call that returned true.
bool TakeTerminationRequest();

// Routes Qt's messages: the xcb or Wayland plugin's report of a broken connection ends the
// process through EndOnLostDisplay; every other message goes to Qt's own handler, as it would
// without this.
void RouteQtMessages();
void RestoreQtMessages();

// Writes "polyhedra: " and ToolkitFailure::kLostDisplay's text on stderr and ends the process with
// status 1 at once, without running Qt's or anyone's exit handlers. Async-signal-safe; of
// threads that call it together, one writes the line and the others never return.
[[noreturn]] void EndOnLostDisplay();
