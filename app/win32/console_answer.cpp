#include "app/win32/console_answer.h"

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/win32/wide_text.h"
#include "app/win32/writable_handle.h"

namespace {

// The arguments in UTF-8, as every other name of the program's is kept.
std::vector<std::string> Arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide != nullptr && i < count; ++i) args.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return args;
}

// Writes `text` whole: to a console in UTF-16, which then shows every character whatever its
// code page (a console begins a new line at each LF); to a file or a pipe in UTF-8, each line
// ended in CR LF as Windows' text files end theirs.
bool WriteAll(HANDLE handle, const std::string& text) {
    DWORD mode = 0, done = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Widen(text);
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &done,
                             nullptr) &&
               done == wide.size();
    }
    std::string lines;
    for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return WriteFile(handle, lines.data(), static_cast<DWORD>(lines.size()), &done, nullptr) &&
           done == lines.size();
}

// The answer laid out for a message box, whose font is not a terminal's and which wraps long
// lines itself: the lines of a paragraph joined (but the first, the usage), and each row of a
// table ("  KEY   TEXT", continued on lines indented further) one line with a tab between its
// two columns.
std::string BoxText(const std::string& text) {
    std::string box;
    bool prose = false;  // the last line was part of a paragraph
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t indent = std::min(line.find_first_not_of(' '), line.size());
        const std::string words = line.substr(indent);
        if (words.empty()) {
            box += "\n";
            prose = false;
        } else if (indent >= 8 && !box.empty()) {  // a table row continued
            box.back() = ' ';
            box += words + "\n";
        } else if (indent > 0) {  // a table row: its two columns
            const size_t gap = words.find("  ");
            const size_t next = std::min(words.find_first_not_of(' ', gap), words.size());
            box +=
                gap == std::string::npos ? words : words.substr(0, gap) + "\t" + words.substr(next);
            box += "\n";
            prose = false;
        } else {
            if (prose) box.back() = ' ';
            box += words + "\n";
            prose = end != text.find('\n');  // the first line, the usage, stands alone
        }
    }
    return box;
}

}  // namespace

std::optional<int> AnswerOnWindows() {
    const std::vector<std::string> args = Arguments();
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const std::optional<CommandLineAnswer> answer =
        ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    if (!answer) return std::nullopt;

    HANDLE out = GetStdHandle(answer->error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // A program that already has a console (as wine gives one a program with a window that a
    // console program starts) cannot attach to another, and writes to its own.
    if (!TakesWrites(out) &&
        (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED)) {
        out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (TakesWrites(out)) return WriteAll(out, answer->text) ? answer->Status() : 2;
    MessageBoxW(nullptr, Widen(BoxText(answer->text)).c_str(), L"Polyhedra",
                MB_OK | MB_SETFOREGROUND | (answer->error ? MB_ICONERROR : MB_ICONINFORMATION));
    return answer->Status();
}
