#include "app/qt/fatal_end.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

void EndOnLostDisplay() {
    EndWithFailure(ToolkitFailure::LostDisplay);
}

void EndWithFailure(ToolkitFailure failure) {
    // The first caller speaks and ends the process; any other waits for that end.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set()) {
        for (;;) pause();
    }
    // One write, so that the line is whole whatever else is written on stderr.
    char line[256];
    size_t length = 0;
    for (const char* part : {"polyhedra: ", FailureTexts[static_cast<int32_t>(failure)], "\n"}) {
        const size_t n = std::min(std::strlen(part), sizeof line - 1 - length);
        std::memcpy(line + length, part, n);
        length += n;
    }
    line[length - 1] = '\n';
    if (write(STDERR_FILENO, line, length) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}
