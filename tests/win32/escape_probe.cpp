// escape_probe PROGRAM OUT
//
// Starts PROGRAM three times and holds Escape down in each of the states where its window
// gets no key messages: with its system menu open (Alt+Space), after a lone Alt tap (the
// menu bar's state), and with a window of the probe's own in the foreground. Writes a line
// for each to OUT, "STATE STATUS": PROGRAM's exit status once Escape is held (0 expected), or
// "running" when it is still running 5 s later. Exits 1 when PROGRAM shows no window within
// 30 s, 2 on bad arguments.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <cstdio>
#include <string>

#include "app/win32/win32_toolkit.h"

namespace {

void Press(WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

HWND WaitForWindow() {
    for (int i = 0; i < 300; ++i) {
        if (const HWND w = FindWindowW(MainWindowClass, nullptr);
            w != nullptr && IsWindowVisible(w))
            return w;
        Sleep(100);
    }
    return nullptr;
}

// A plain window of the probe's own, in the foreground: the keyboard is then its.
HWND TakeTheKeyboard() {
    WNDCLASSW kind{};
    kind.lpfnWndProc = DefWindowProcW;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"EscapeProbe";
    RegisterClassW(&kind);
    const HWND mine =
        CreateWindowExW(0, kind.lpszClassName, L"another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        50, 50, 300, 200, nullptr, nullptr, kind.hInstance, nullptr);
    SetForegroundWindow(mine);
    return mine;
}

// Keeps the probe's own window answering while it waits.
void Wait(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    while (static_cast<int>(end - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 2;
    for (const std::string state : {"menu", "alt", "other"}) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::string command = std::string("\"") + argv[1] + "\"";
        if (!CreateProcessA(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return 1;
        const HWND window = WaitForWindow();
        if (window == nullptr) {
            TerminateProcess(process.hProcess, 1);
            return 1;
        }
        SetForegroundWindow(window);
        Wait(1000);  // the window active, its first pictures shown
        HWND mine = nullptr;
        std::string detail;
        if (state == "menu") {
            Press(VK_MENU, false);
            Press(VK_SPACE, false);
            Press(VK_SPACE, true);
            Press(VK_MENU, true);
            Wait(300);
            const HWND menu = FindWindowW(L"#32768", nullptr);
            if (menu == nullptr || !IsWindowVisible(menu)) detail = " (no menu open)";
        } else if (state == "alt") {
            Press(VK_MENU, false);
            Press(VK_MENU, true);
            Wait(300);
        } else {
            mine = TakeTheKeyboard();
            Wait(300);
            if (GetForegroundWindow() != mine) detail = " (the probe's window is not in front)";
        }
        Press(VK_ESCAPE, false);
        DWORD status = 259;
        for (int i = 0; i < 500 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++i)
            Wait(10);
        Press(VK_ESCAPE, true);
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &status);
            std::fprintf(out, "%s %lu%s\n", state.c_str(), status, detail.c_str());
        } else {
            std::fprintf(out, "%s running%s\n", state.c_str(), detail.c_str());
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        if (mine != nullptr) DestroyWindow(mine);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    std::fclose(out);
    return 0;
}
