#include "app/command_line.h"
#include "app/shell.h"
#ifdef _WIN32
#include "app/win32/console_answer.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    // A program with a window: the answer goes where the one who started it sees it.
    if (const std::optional<int> status = AnswerOnWindows()) return *status;
#else
    if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;
#endif
    const auto toolkit = MakeToolkit();
    return RunProgram(*toolkit);
}
