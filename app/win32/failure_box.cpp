#include "app/win32/failure_box.h"

// clang-format off
#include <windows.h>
// clang-format on

#include "app/win32/wide_text.h"
#include "app/win32/writable_handle.h"

namespace {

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
    if (TakesWrites(GetStdHandle(STD_ERROR_HANDLE))) return;
    MessageBoxW(nullptr, FailureBoxText(failure, line).c_str(), L"Polyhedra",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
