#pragma once
// Whether a handle the program was given leads anywhere: a program started from Explorer or a
// shortcut has no standard handles at all, and one started with a stream closed has a handle
// that takes no writing.

// clang-format off
#include <windows.h>
// clang-format on

// Whether `handle` takes writes: open, of a known kind, and a write of nothing succeeds.
inline bool TakesWrites(HANDLE handle) {
    DWORD written = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN && WriteFile(handle, "", 0, &written, nullptr);
}
