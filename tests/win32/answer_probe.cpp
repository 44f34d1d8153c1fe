// answer_probe console|box OUT PROGRAM [ARG]...
//
// Starts PROGRAM with ARGs as a command prompt or Explorer would start a program with a window,
// with no standard handles of its own, and writes to OUT what its answer was shown in:
//   console  the probe's own console is PROGRAM's parent's: PROGRAM writes there, and the
//            probe writes "exit STATUS" to OUT once it ends
//   box      the probe gives up its console first, so that PROGRAM has none to attach to; the
//            message box PROGRAM shows is read ("box TEXT", each line of the text on a line
//            of its own after it), closed with its OK button, and then "exit STATUS" follows
// Exits 1 when PROGRAM cannot be started or shows no box within 30 s, 2 on bad arguments.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <cstdio>
#include <string>

namespace {

// The command line of PROGRAM and its arguments, each quoted.
std::wstring CommandLine(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 3; i < argc; ++i) line += (i > 3 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    return line;
}

// The message box of `process`'s, once it shows its caption and text, or null after 30 s.
HWND WaitForBox(DWORD process) {
    for (int i = 0; i < 3000; ++i) {
        for (HWND w = FindWindowW(L"#32770", nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == process && IsWindowVisible(w) && GetWindowTextLengthW(w) > 0 &&
                GetDlgItem(w, 0xFFFF) != nullptr)
                return w;
        }
        Sleep(10);
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4 || (std::wstring(argv[1]) != L"console" && std::wstring(argv[1]) != L"box")) {
        std::fputs("usage: answer_probe console|box OUT PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    const bool box = std::wstring(argv[1]) == L"box";
    FILE* out = _wfopen(argv[2], L"w");
    if (out == nullptr) return 2;
    if (box) FreeConsole();
    // No standard handles, none inherited: as a program with a window gets from Explorer, or
    // from a command prompt that does not wait for it.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION started{};
    std::wstring line = CommandLine(argc, argv);
    if (!CreateProcessW(argv[3], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::fprintf(out, "cannot start: error %lu\n", GetLastError());
        return 1;
    }
    if (box) {
        const HWND found = WaitForBox(started.dwProcessId);
        if (found == nullptr) {
            std::fputs("no box within 30 s\n", out);

            TerminateProcess(started.hProcess, 3);
            return 1;
        }
        wchar_t text[4096] = L"";
        GetDlgItemTextW(found, 0xFFFF, text, static_cast<int>(std::size(text)));
        wchar_t caption[256] = L"";
        GetWindowTextW(found, caption, static_cast<int>(std::size(caption)));
        std::fprintf(out, "box %ls\n%ls\n", caption, text);
        PostMessageW(found, WM_COMMAND, IDOK, 0);
    }
    WaitForSingleObject(started.hProcess, 30000);
    DWORD status = 259;
    GetExitCodeProcess(started.hProcess, &status);
    std::fprintf(out, "exit %lu\n", status);
    std::fclose(out);
    return 0;
}
