#pragma once
// A time limit for a wait that has none of its own (Xlib's first questions, say).

#include <cstdint>

#include "app/failure.h"

// After `milliseconds`, unless CancelDeadline comes first, the end by EndWithFailure(failure)
// (SIGALRM; one deadline at a time: set again, it counts from then).
void SetDeadline(int32_t milliseconds, ToolkitFailure failure);
void CancelDeadline();
