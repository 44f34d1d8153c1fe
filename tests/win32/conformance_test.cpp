// The toolkit contract against the Win32 backend under wine. The user's input arrives as the
// system delivers it: window messages posted to the controls' queue, Escape through SendInput;
// what the screen shows is read back through GDI.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <string>

#include "app/win32/win32_toolkit.h"
#include "testing/toolkit_conformance.h"
#include "tests/win32/canvas_screen.h"

namespace {

class Win32Driver final : public ToolkitDriver {
public:
    Toolkit& Backend() override { return *toolkit_; }

    void PressRightOnSlider(int32_t number) override {
        const HWND slider = GetDlgItem(Window(), number);
        PostMessageW(slider, WM_KEYDOWN, VK_RIGHT, 1);
        PostMessageW(slider, WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
    }
    void MoveMouseOverCanvas() override {
        PostMessageW(Canvas(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    }
    // What the close box and the system menu's Close send.
    bool RequestClose() override {
        PostMessageW(Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }
    void HoldEscape(bool down) override {
        INPUT key{};
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_ESCAPE;
        key.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &key, sizeof key);
    }

    // The picture at the canvas's top left, as the usual layout at 96 DPI has it.
    bool CanvasShows(const Picture& expected) override {
        const HWND canvas = Canvas();
        return canvas != nullptr &&
               Differing(Shown(canvas), expected, {0, 0, expected.Width(), expected.Height()}) == 0;
    }
    std::string Title() override {
        wchar_t text[256] = {};
        const int length = GetWindowTextW(Window(), text, 256);
        std::string utf8(static_cast<size_t>(length) * 4, '\0');
        utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(),
                                                            static_cast<int>(utf8.size()), nullptr,
                                                            nullptr)));
        return utf8;
    }
    bool WindowShown() override { return Window() != nullptr && IsWindowVisible(Window()); }

private:
    static HWND Window() { return FindWindowW(MainWindowClass, nullptr); }
    static HWND Canvas() { return FindWindowExW(Window(), nullptr, CanvasClass, nullptr); }

    std::unique_ptr<Toolkit> toolkit_ = MakeToolkit();
};

std::unique_ptr<ToolkitDriver> MakeWin32Driver() {
    return std::make_unique<Win32Driver>();
}

INSTANTIATE_TEST_SUITE_P(Win32, ToolkitConformance, ::testing::Values(&MakeWin32Driver));

}  // namespace
