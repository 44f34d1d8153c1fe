#pragma once
// The window program's command line: it takes no arguments of its own beyond the two every
// command answers, --help and --version.

#include <optional>

// Answers --help (-h) or --version on stdout, or a bad argument with one line on stderr.
// Returns the exit status when the program is to end here (0 after an answer, 2 after a bad
// argument or a failed write); nullopt when there are no arguments and the window opens.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);
