#include "app/command_line.h"
#include "app/shell.h"

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifndef _WIN32
    // The Windows program is started from Explorer, where nothing would show an answer: it
    // ignores its arguments.
    if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;
#endif
    const auto toolkit = MakeToolkit();
    return RunProgram(*toolkit);
}
