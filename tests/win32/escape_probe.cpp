// escape_probe PROGRAM OUT
//
// Starts PROGRAM three times and holds Escape down in each of the states where its window
// gets no key messages: with its system menu open (Alt+Space), after a lone Alt tap (the
// menu bar's state), and with a window of the probe's own in the foreground. Writes a line
// for each to OUT, "STATE STATUS": PROGRAM's exit status once Escape is held (0 expected), or
// "running" when it is still running 5 s later. Exits 1 when PROGRAM shows no window within
// 30 s, 2 on bad arguments.

#include <cstdio>
#include <string>

#include "tests/win32/program_probe.h"

namespace {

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
        PROCESS_INFORMATION process{};
        if (!StartProgram(argv[1], process)) return 1;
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
            Send({Key(VK_MENU, false), Key(VK_SPACE, false), Key(VK_SPACE, true),
                  Key(VK_MENU, true)});
            Wait(300);
            const HWND menu = FindWindowW(L"#32768", nullptr);
            if (menu == nullptr || !IsWindowVisible(menu)) detail = " (no menu open)";
        } else if (state == "alt") {
            Send({Key(VK_MENU, false), Key(VK_MENU, true)});
            Wait(300);
        } else {
            mine = TakeTheKeyboard();
            Wait(300);
            if (GetForegroundWindow() != mine) detail = " (the probe's window is not in front)";
        }
        Send({Key(VK_ESCAPE, false)});
        DWORD status = 259;
        for (int i = 0; i < 500 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++i)
            Wait(10);
        Send({Key(VK_ESCAPE, true)});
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
