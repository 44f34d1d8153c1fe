#pragma once
// Start-up failures said where the shell's line on stderr would be lost: a program started from
// Explorer or a shortcut has no standard error.

#include <string>

#include "app/failure.h"

// When the process has nowhere for its standard error to go (no handle, or one that takes no
// writing), a message box captioned with the program's name says `failure` in plain words, to
// a user rather than to a developer, `line` being the shell's line for it; returns when the
// box is dismissed. Otherwise nothing: the shell's line says it.
void ShowFailureBoxWithoutStandardError(ToolkitFailure failure, const std::string& line);
