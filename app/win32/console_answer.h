#pragma once
// The window program's answers to its command line on Windows (--help, --version, a bad
// argument), where a program with a window has no console of its own.

#include <optional>

// Reads the command line in UTF-16 and, when it asks for an answer, gives it where the user
// who started the program sees it: on the standard output or error the program was given (a
// redirection or a pipe), else in the console of the program that started it (a command
// prompt, attached to for the answer), else in a message box (started from Explorer).
// Returns the exit status, as AnswerCommandLine does; nullopt when the window is to open.
std::optional<int> AnswerOnWindows();
