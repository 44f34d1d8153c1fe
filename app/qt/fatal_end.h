#pragma once
// The one way the program ends on its own when the session fails it: a line on stderr and
// status 1, at once.

#include "app/failure.h"

// Writes "polyhedra: " and the failure's text as one line on stderr and ends the process with
// status 1 at once, without running Qt's or anyone's exit handlers. Async-signal-safe; of
// threads that call it together, one writes its line and the others never return. For
// failures without a detail.
[[noreturn]] void EndWithFailure(ToolkitFailure failure);
// EndWithFailure(ToolkitFailure::LostDisplay).
[[noreturn]] void EndOnLostDisplay();
