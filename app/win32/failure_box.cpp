#include "app/win32/failure_box.h"

// clang-format off
#include <windows.h>
// clang-format on

#include "app/win32/wide_text.h"

namespace {

// Whether the process has somewhere for its standard error to go: a program started from
// Explorer or a shortcut has no handle at all, and one started with its standard error closed
// has a handle that takes no writing (tried by writing nothing).
bool StandardErrorUsable() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return GetFileType(err) != FILE_TYPE_UNKNOWN && WriteFile(err, "", 0, &written, nullptr);
}

// The start-up failure as the message box says it, to a user rather than to a developer: what
// went wrong in plain words, and what to do about it.
std::wstring FailureBoxText(ToolkitFailure failure, const std::string& line) {
    if (failure == ToolkitFailure::Direct3D) {
        return L"Polyhedra cannot start: the computer's display driver does not offer the "
               L"graphics Polyhedra needs (Direct3D 9).\n\n"
               L"Please update the display driver, from the maker of the computer or of its "
               L"graphics card, and start Polyhedra again.";
    }
    return L"Polyhedra cannot start (" + Widen(line) +
           L").\n\nPlease start it again; if this happens again, restart Windows first.";
}

}  // namespace

void ShowFailureBoxWithoutStandardError(ToolkitFailure failure, const std::string& line) {
    if (StandardErrorUsable()) return;
    MessageBoxW(nullptr, FailureBoxText(failure, line).c_str(), L"Polyhedra",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
