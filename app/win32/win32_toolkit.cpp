// The Toolkit over plain Win32: a window of its own class, the canvas, three trackbars, and
// an event queue fed by the window procedures. Everything runs on the one thread, but for
// accessibility requests from other processes, which COM answers on threads of its own.
//
// The window is laid out in device pixels: the usual layout (the shell's, in logical pixels)
// at the monitor's DPI (the program is per-monitor DPI aware through its manifest), or the
// largest fraction of it that fits the monitor's work area. The client area, whatever size it
// is given, is laid out again (LayOutClient): the sliders across the bottom, the canvas above
// them, which draws its picture at the device's resolution. A change of DPI gives the window
// the size and place Windows suggests, and the sliders their height at the new DPI.

#include "app/win32/win32_toolkit.h"

#include <mmsystem.h>
#include <objbase.h>

#include <algorithm>
#include <array>

#include "app/accessible_text.h"
#include "app/event_queue.h"
#include "app/layout.h"
#include "app/toolkit.h"
#include "app/win32/accessible.h"
#include "app/win32/canvas.h"
#include "app/win32/direct3d_check.h"
#include "app/win32/failure_box.h"
#include "app/win32/message_pump.h"
#include "app/win32/wait_until.h"
#include "app/win32/wide_text.h"

namespace {

constexpr int32_t SliderPage = 10;  // Page Up and Page Down, in degrees, as on Linux
constexpr UINT LogicalDpi = 96;

// A length in logical pixels at `dpi`, rounded as Windows rounds (MulDiv: to nearest, halves
// away from zero).
int32_t Scaled(int32_t logical, UINT dpi) {
    return MulDiv(logical, static_cast<int>(dpi), LogicalDpi);
}

// The window's DPI through GetDpiForWindow where the system has it (Windows 10 1607 and
// later), else the system's DPI: looked up at run time, so that older systems can load the
// program.
UINT WindowDpi(HWND window) {
    using Function = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow != nullptr) {
        if (const UINT dpi = dpiForWindow(window); dpi != 0) return dpi;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : LogicalDpi;
}

int64_t NowMicroseconds() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency;
}

// Centred on the whole screen, then moved into the work area [low, high) where it would lie
// past its edges; at `low` where it is larger.
int32_t Centred(int32_t screen, int32_t outer, int32_t low, int32_t high) {
    return std::max(std::min((screen - outer) / 2, high - outer), low);
}

// The work area of the monitor that holds most of the window; the primary screen's where
// that cannot be had.
RECT WorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info))
        return info.rcWork;
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

class Win32Toolkit final : public Toolkit {
public:
    ~Win32Toolkit() override { ShutDown(); }

private:
    bool BackendInitialise() override;
    bool BackendInitialiseAccelerated() override;
    bool BackendOpenWindow(int32_t width, int32_t height, const std::string& caption) override;
    DrawSurface* BackendCreateCanvas(Rect where) override;
    bool BackendCreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum) override;
    Event BackendPollEvent() override;
    int32_t BackendSliderPosition(int32_t number) override;
    void BackendSetWindowTitle(const std::string& text) override;
    bool BackendEscapeHeld() override { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }
    void BackendSleep(int32_t milliseconds) override;
    void BackendShutDown() override;

    void ShowFailure() override { ShowFailureBoxWithoutStandardError(LastFailure(), Failure()); }
    static void DispatchOne(void* toolkit);
    // The window's outer size less its client area's, as it stands.
    SIZE FrameSize() const;
    // The usual layout's client area at `dpi` and fraction_, and its sliders' height.
    SIZE UsualClientSize(UINT dpi) const;
    int32_t SliderHeight(UINT dpi) const {
        return SliderHeightAt(dpi / double{LogicalDpi} * fraction_);
    }
    // The window's size for the usual client area at `dpi`; false where the system cannot
    // tell the frame at another DPI.
    bool WindowSizeAt(UINT dpi, SIZE& size) const;
    void LayOut();
    void DpiChanged(UINT dpi, const RECT& suggested);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
    void SliderNotified(HWND slider);
    HWND Slider(int32_t number) const {
        return number >= 1 && number <= SliderCount ? sliders_[number - 1] : nullptr;
    }

    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    bool comJoined_ = false;
    bool registered_ = false;
    HWND window_ = nullptr;
    UINT dpi_ = LogicalDpi;
    // The usual client area in logical pixels, as the shell gave it, and the fraction of it at
    // dpi_ that the window takes on its screen.
    int32_t width_ = 0, height_ = 0;
    double fraction_ = 1;
    int32_t sliderHeight_ = UsualSliderHeight;  // in device pixels
    // The control that has, or gets on activation, the focus: the first slider at first.
    HWND focusWhenInactive_ = nullptr;
    std::unique_ptr<Canvas> canvas_;
    std::array<HWND, SliderCount> sliders_{};
    std::array<AccessibleText, SliderCount> sliderTexts_{};
    EventQueue events_;
    MessagePump pump_{DispatchOne, this};
    bool timerPeriodSet_ = false;
};

bool Win32Toolkit::BackendInitialise() {
    const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    if (!InitCommonControlsEx(&controls)) return Fail(ToolkitFailure::Trackbar);
    // The multithreaded apartment: a screen reader's calls into the accessible objects are then
    // served on COM's threads, not queued behind this thread's messages. Without COM the
    // program runs all the same, silent to screen readers.
    comJoined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));  // the program's, where it has one
    wc.lpszClassName = MainWindowClass;
    if (RegisterClassExW(&wc) == 0 || !Canvas::RegisterClass(instance_)) {
        registered_ = true;  // either may be: unregistering one that is not changes nothing
        BackendShutDown();
        return Fail(ToolkitFailure::WindowClasses);
    }
    registered_ = true;
    // The system's timer ticks every millisecond while the program runs, not every 15.6 ms as
    // by default: the loop's 50 ms waits and the modal loops' timers then end on time.
    timerPeriodSet_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    pump_.Start();  // without fibers, modal loops hold the loop as they would anyway
    return true;
}

bool Win32Toolkit::BackendInitialiseAccelerated() {
    if (Direct3D9Available(instance_)) return true;
    return Fail(ToolkitFailure::Direct3D);
}

// The window is made hidden at the primary screen's top left corner, so that it takes that
// monitor's DPI, then sized for it and centred before it is shown. The frame is measured rather
// than computed from the system's metrics, so that the client area is exact whatever the frame
// at this DPI.
bool Win32Toolkit::BackendOpenWindow(int32_t width, int32_t height, const std::string& caption) {
    width_ = width, height_ = height;
    RECT outer{0, 0, width, height};
    if (!AdjustWindowRect(&outer, MainWindowStyle, FALSE))
        return Fail(ToolkitFailure::CannotOpenWindow);
    window_ = CreateWindowExW(0, MainWindowClass, Widen(caption).c_str(), MainWindowStyle, 0, 0,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              instance_, this);
    if (window_ == nullptr) return Fail(ToolkitFailure::CannotOpenWindow);
    dpi_ = WindowDpi(window_);
    const SIZE frame = FrameSize();
    const RECT work = WorkArea(window_);
    fraction_ =
        FittingFraction(work.right - work.left - frame.cx, work.bottom - work.top - frame.cy,
                        Scaled(width_, dpi_), Scaled(height_, dpi_));
    const SIZE client = UsualClientSize(dpi_);
    sliderHeight_ = SliderHeight(dpi_);
    const int32_t w = client.cx + frame.cx, h = client.cy + frame.cy;
    SetWindowPos(window_, nullptr, Centred(GetSystemMetrics(SM_CXSCREEN), w, work.left, work.right),
                 Centred(GetSystemMetrics(SM_CYSCREEN), h, work.top, work.bottom), w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNORMAL);
    // Keyboard focus shown from the start, not only after the first key.
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    UpdateWindow(window_);
    return true;
}

SIZE Win32Toolkit::FrameSize() const {
    RECT outer, client;
    GetWindowRect(window_, &outer);
    GetClientRect(window_, &client);
    return {(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
}

SIZE Win32Toolkit::UsualClientSize(UINT dpi) const {
    return {SizeAt(Scaled(width_, dpi), fraction_), SizeAt(Scaled(height_, dpi), fraction_)};
}

// AdjustWindowRectExForDpi is looked up at run time, as GetDpiForWindow is (Windows 10 1607).
bool Win32Toolkit::WindowSizeAt(UINT dpi, SIZE& size) const {
    using Function = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    const SIZE client = UsualClientSize(dpi);
    RECT outer{0, 0, client.cx, client.cy};
    if (adjustForDpi == nullptr || !adjustForDpi(&outer, MainWindowStyle, FALSE, 0, dpi))
        return false;
    size = {outer.right - outer.left, outer.bottom - outer.top};
    return true;
}

void Win32Toolkit::LayOut() {
    if (window_ == nullptr) return;
    RECT client;
    GetClientRect(window_, &client);
    const ClientLayout layout = LayOutClient(client.right, client.bottom, sliderHeight_);
    auto place = [](HWND control, const Rect& r) {
        if (control != nullptr) MoveWindow(control, r.x, r.y, r.width, r.height, TRUE);
    };
    if (canvas_ != nullptr) place(canvas_->Window(), layout.canvas);
    for (int32_t n = 1; n <= SliderCount; ++n) place(Slider(n), layout.sliders[n - 1]);
}

// Moved to a monitor of another DPI (or that monitor's scale changed): the window takes the
// place and size Windows suggests (the usual layout's at the new DPI, as WM_GETDPISCALEDSIZE
// answered, where the system asks), the sliders their height at the new DPI, and the canvas
// the rest, at its picture's new scale.
void Win32Toolkit::DpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    sliderHeight_ = SliderHeight(dpi_);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut();  // where the size stayed as it was, the sliders' height did not
}

// The canvas and the sliders take their places in the client area's layout, whatever the
// places the shell gives (those of the usual layout).
DrawSurface* Win32Toolkit::BackendCreateCanvas(Rect /*where*/) {
    RECT client{};
    GetClientRect(window_, &client);
    const Rect where = LayOutClient(client.right, client.bottom, sliderHeight_).canvas;
    canvas_ = Canvas::Create(window_, where, events_);
    if (canvas_ == nullptr) {
        Fail(ToolkitFailure::CannotCreateCanvas);
        return nullptr;
    }
    return &canvas_->Surface();
}

bool Win32Toolkit::BackendCreateSlider(int32_t number, Rect /*where*/, int32_t minimum,
                                       int32_t maximum) {
    RECT client{};
    GetClientRect(window_, &client);
    const Rect r = LayOutClient(client.right, client.bottom, sliderHeight_).sliders[number - 1];
    const HWND slider =
        CreateWindowExW(0, TRACKBAR_CLASSW, L"", SliderStyle, r.x, r.y, r.width, r.height, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)), instance_, nullptr);
    if (slider == nullptr) return Fail(ToolkitFailure::CannotCreateSlider, std::to_string(number));
    sliders_[number - 1] = slider;
    SendMessageW(slider, TBM_SETRANGEMIN, FALSE, minimum);
    SendMessageW(slider, TBM_SETRANGEMAX, FALSE, maximum);
    SendMessageW(slider, TBM_SETPAGESIZE, 0, SliderPage);
    SendMessageW(slider, TBM_SETPOS, TRUE, minimum);  // sends no notification
    sliderTexts_[number - 1] = {Widen(SliderName(number)), Widen(SliderDescription),
                                ROLE_SYSTEM_SLIDER, true};
    AnnotateTrackbar(slider, sliderTexts_[number - 1]);
    if (number == 1) {
        focusWhenInactive_ = slider;
        if (GetActiveWindow() == window_) SetFocus(slider);
    }
    return true;
}

// One message at most per call, and none when an event is handed out: an event raised while
// the message is handled comes out of a later poll. While a modal loop runs, it handles the
// messages, and a poll only hands out the events.
Event Win32Toolkit::BackendPollEvent() {
    if (const Event queued = events_.Pop(); queued.kind != Event::Kind::None) return queued;
    pump_.Dispatch();
    return {};
}

void Win32Toolkit::DispatchOne(void* toolkit) {
    const HWND window = static_cast<Win32Toolkit*>(toolkit)->window_;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (window == nullptr || !IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Waits until the sleep's end, serving meanwhile only what the toolkit answers by itself:
// messages sent to this thread (accessibility requests, and what the system asks of the
// windows) and painting. Posted messages, input among them, stay queued for PollEvent. While
// a modal loop runs, the wait is spent in it, but for a last moment shorter than its timer.
void Win32Toolkit::BackendSleep(int32_t milliseconds) {
    const int64_t end = NowMicroseconds() + int64_t{std::max(milliseconds, 0)} * 1000;
    WaitUntil(end, NowMicroseconds, [this](DWORD left) {
        if (pump_.InModalLoop() && left >= USER_TIMER_MINIMUM) {
            pump_.WaitInModalLoop(window_, left);
            return true;
        }
        if (MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_SENDMESSAGE | QS_PAINT, 0) ==
            WAIT_FAILED) {
            ::Sleep(left);
            return false;
        }
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // delivers them
        while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_QS_PAINT)) {
            DispatchMessageW(&msg);
        }
        return true;
    });
}

int32_t Win32Toolkit::BackendSliderPosition(int32_t number) {
    const HWND slider = Slider(number);
    return slider != nullptr ? static_cast<int32_t>(SendMessageW(slider, TBM_GETPOS, 0, 0)) : 0;
}

void Win32Toolkit::BackendSetWindowTitle(const std::string& text) {
    if (window_ != nullptr) SetWindowTextW(window_, Widen(text).c_str());
}

void Win32Toolkit::BackendShutDown() {
    if (window_ != nullptr) DestroyWindow(window_);  // and with it the canvas and the sliders
    window_ = nullptr;
    sliders_ = {};
    canvas_.reset();
    pump_.Stop();
    if (timerPeriodSet_) timeEndPeriod(1);
    timerPeriodSet_ = false;
    if (registered_) {
        UnregisterClassW(CanvasClass, instance_);
        UnregisterClassW(MainWindowClass, instance_);
        registered_ = false;
    }
    if (comJoined_) CoUninitialize();
    comJoined_ = false;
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
    if (pump_.Handle(window_, message, wp)) return 0;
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
                if (const HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus)) {
                    focusWhenInactive_ = focus;
                }
            } else if (focusWhenInactive_ != nullptr && IsChild(window_, focusWhenInactive_)) {
                SetFocus(focusWhenInactive_);
                return 0;
            }
            break;
        case WM_SETFOCUS:  // as a dialog does: the focus goes on to the control that had it
            if (focusWhenInactive_ != nullptr && IsChild(window_, focusWhenInactive_)) {
                SetFocus(focusWhenInactive_);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // A lone Alt (or F10) asks for the menu bar, which the window does not have: menu
            // mode would only take the arrow keys from the sliders until Alt came again.
            // Alt+Space, the system menu, opens as usual.
            if ((wp & 0xFFF0) == SC_KEYMENU && lp == 0) return 0;
            break;
        case WM_SIZE:
            if (wp != SIZE_MINIMIZED) LayOut();
            break;
        case WM_GETDPISCALEDSIZE:  // before WM_DPICHANGED, which then suggests this size
            return WindowSizeAt(static_cast<UINT>(wp), *reinterpret_cast<SIZE*>(lp)) ? TRUE : FALSE;
        case WM_DPICHANGED:
            DpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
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
    for (int32_t n = 1; n <= SliderCount; ++n) {
        if (slider != nullptr && slider == Slider(n)) events_.Push({Event::Kind::Control, n});
    }
}

}  // namespace

std::unique_ptr<Toolkit> MakeToolkit() {
    return std::make_unique<Win32Toolkit>();
}
