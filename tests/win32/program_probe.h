#pragma once
// What the probes that drive the program from a process of their own share (modal_probe,
// escape_probe): the program started, its window found, keys sent as the keyboard sends them.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <string>
#include <vector>

#include "app/win32/win32_toolkit.h"

// Starts the program at `path` with no arguments; false when it cannot be started.
inline bool StartProgram(const char* path, PROCESS_INFORMATION& process) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string command = std::string("\"") + path + "\"";
    return CreateProcessA(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process) != 0;
}

// The program's main window once it is shown; nullptr when none is within 30 s.
inline HWND WaitForWindow() {
    for (int i = 0; i < 300; ++i) {
        if (const HWND w = FindWindowW(MainWindowClass, nullptr);
            w != nullptr && IsWindowVisible(w))
            return w;
        Sleep(100);
    }
    return nullptr;
}

// A key pressed, or let go (`up`).
inline INPUT Key(WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// Sends `inputs` in one go, as one stream of input.
inline void Send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
