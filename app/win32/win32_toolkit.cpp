// The Toolkit over plain Win32: a window of its own class, the canvas, three trackbars, and
// an event queue fed by the window procedures. Everything runs on the one thread.

#include "app/win32/win32_toolkit.h"

#include <algorithm>
#include <array>

#include "app/event_queue.h"
#include "app/toolkit.h"
#include "app/win32/canvas.h"
#include "app/win32/direct3d_check.h"

namespace {

std::wstring Widen(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// Centred on the whole screen, not the work area; never at negative coordinates.
int32_t Centred(int32_t screen, int32_t outer) {
    return std::max((screen - outer) / 2, 0);
}

class Win32Toolkit final : public Toolkit {
public:
    ~Win32Toolkit() override { ShutDown(); }

    bool Initialise() override;
    bool InitialiseAccelerated() override;
    bool OpenWindow(int32_t width, int32_t height, const std::string& caption) override;
    DrawSurface* CreateCanvas(Rect where) override;
    bool CreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum) override;
    std::string Failure() const override { return failure_; }

    Event PollEvent() override;
    int32_t SliderPosition(int32_t number) override;
    void SetWindowTitle(const std::string& text) override;
    bool EscapeHeld() override { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }
    void Sleep(int32_t milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }
    void ShutDown() override;

private:
    static constexpr int32_t kSliders = 3;

    bool Fail(const char* what) {
        failure_ = what;
        return false;
    }
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
    void SliderNotified(HWND slider);
    HWND Slider(int32_t number) const {
        return number >= 1 && number <= kSliders ? sliders_[number - 1] : nullptr;
    }

    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    bool registered_ = false;
    HWND window_ = nullptr;
    HWND focusWhenInactive_ = nullptr;
    std::unique_ptr<Canvas> canvas_;
    std::array<HWND, kSliders> sliders_{};
    EventQueue events_;
    std::string failure_;
};

bool Win32Toolkit::Initialise() {
    const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    if (!InitCommonControlsEx(&controls)) return Fail("the trackbar control is not available");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;  // no icon of its own
    if (RegisterClassExW(&wc) == 0 || !Canvas::RegisterClass(instance_)) {
        return Fail("cannot register the window classes");
    }
    registered_ = true;
    return true;
}

bool Win32Toolkit::InitialiseAccelerated() {
    if (Direct3D9Available(instance_)) return true;
    return Fail("Direct3D 9 is not available (no display mode in X8R8G8B8, R5G6B5 or X1R5G5B5)");
}

bool Win32Toolkit::OpenWindow(int32_t width, int32_t height, const std::string& caption) {
    RECT outer{0, 0, width, height};
    if (!AdjustWindowRect(&outer, kMainWindowStyle, FALSE)) return Fail("cannot size the window");
    const int32_t w = outer.right - outer.left, h = outer.bottom - outer.top;
    const int32_t x = Centred(GetSystemMetrics(SM_CXSCREEN), w);
    const int32_t y = Centred(GetSystemMetrics(SM_CYSCREEN), h);
    window_ = CreateWindowExW(0, kMainWindowClass, Widen(caption).c_str(), kMainWindowStyle, x, y,
                              w, h, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) return Fail("cannot open the window");
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    return true;
}

DrawSurface* Win32Toolkit::CreateCanvas(Rect where) {
    canvas_ = Canvas::Create(window_, where, events_);
    if (canvas_ == nullptr) Fail("cannot create the canvas");
    return canvas_.get();
}

bool Win32Toolkit::CreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum) {
    if (number < 1 || number > kSliders) return Fail("no such slider");
    const HWND slider = CreateWindowExW(
        0, TRACKBAR_CLASSW, L"", kSliderStyle, where.x, where.y, where.width, where.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)), instance_, nullptr);
    if (slider == nullptr) return Fail("cannot create a slider");
    SendMessageW(slider, TBM_SETRANGEMIN, FALSE, minimum);
    SendMessageW(slider, TBM_SETRANGEMAX, FALSE, maximum);
    SendMessageW(slider, TBM_SETPOS, TRUE, minimum);  // sends no notification
    sliders_[number - 1] = slider;
    return true;
}

// One message at most per call, and none when an event is handed out: an event raised while
// the message is handled comes out of a later poll.
Event Win32Toolkit::PollEvent() {
    if (const Event queued = events_.Pop(); queued.kind != Event::Kind::None) return queued;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (window_ == nullptr || !IsDialogMessageW(window_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return {};
}

int32_t Win32Toolkit::SliderPosition(int32_t number) {
    const HWND slider = Slider(number);
    return slider != nullptr ? static_cast<int32_t>(SendMessageW(slider, TBM_GETPOS, 0, 0)) : 0;
}

void Win32Toolkit::SetWindowTitle(const std::string& text) {
    if (window_ != nullptr) SetWindowTextW(window_, Widen(text).c_str());
}

void Win32Toolkit::ShutDown() {
    if (window_ != nullptr) DestroyWindow(window_);  // and with it the canvas and the sliders
    window_ = nullptr;
    sliders_ = {};
    canvas_.reset();
    if (registered_) {
        UnregisterClassW(kCanvasClass, instance_);
        UnregisterClassW(kMainWindowClass, instance_);
        registered_ = false;
    }
}

LRESULT CALLBACK Win32Toolkit::WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE) {
        auto* made =
            static_cast<Win32Toolkit*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        made->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    }
    auto* toolkit = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (toolkit == nullptr || toolkit->window_ != window) {
        return DefWindowProcW(window, message, wp, lp);
    }
    return toolkit->Handle(message, wp, lp);
}

LRESULT Win32Toolkit::Handle(UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_HSCROLL:
            SliderNotified(reinterpret_cast<HWND>(lp));
            return 0;
        case WM_CLOSE:
            events_.Push({Event::Kind::Close, 0});
            return 0;  // the window stays
        case WM_ACTIVATE:
            // As a dialog does: the focused slider keeps the focus while another window is active.
            if (LOWORD(wp) == WA_INACTIVE) {
                focusWhenInactive_ = GetFocus();
            } else if (focusWhenInactive_ != nullptr && IsChild(window_, focusWhenInactive_)) {
                SetFocus(focusWhenInactive_);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wp, lp);
}

// Every notification, the end of a drag or of a key press included, raises an event.
void Win32Toolkit::SliderNotified(HWND slider) {
    for (int32_t n = 1; n <= kSliders; ++n) {
        if (slider != nullptr && slider == Slider(n)) events_.Push({Event::Kind::Control, n});
    }
}

}  // namespace

std::unique_ptr<Toolkit> MakeToolkit() {
    return std::make_unique<Win32Toolkit>();
}
