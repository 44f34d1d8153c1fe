#pragma once
// The window program's command line: it takes no arguments of its own beyond the two every
// command answers, --help and --version.

#include <optional>
#include <string>

// What the command line asks for before any window opens: the help or the version (for
// standard output, exit status 0), or a bad argument's one line (for standard error, 2).
struct CommandLineAnswer {
    std::string text;  // whole lines, each ending in "\n"
    bool error = false;
    int Status() const { return error ? 2 : 0; }
};

// The answer to the arguments; nullopt when there are none and the window opens.
std::optional<CommandLineAnswer> ReadCommandLine(int argc, const char* const* argv);

// Prints the answer on stdout or stderr and returns the exit status (2 also after a failed
// write); nullopt when there are no arguments and the window opens.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);
