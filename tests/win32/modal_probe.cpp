// modal_probe PROGRAM OUT
//
// Starts PROGRAM and drives it as a user would into Windows' modal loops, from this other
// process in the same desktop, counting meanwhile how often the middle of its canvas shows
// a new picture. Writes a line for each step to OUT, "STEP PICTURES DETAIL":
//   idle PICTURES -            one second with nothing held
//   drag PICTURES DX,DY        one second with the caption held and dragged; how far the
//                              window went when it was let go
//   menu PICTURES OPEN         one second with the system menu opened by Alt+Space (OPEN: 1
//                              when a menu was seen open); then a click on the canvas closes it
//   alt PICTURES TITLE         one second after a lone Alt tap, then Right: the title after it
//   exit STATUS -              the program's exit status after the close request
// The middle of the canvas is sampled because a drag's outline, where the window is not
// dragged whole, runs along the window's edges and never crosses it. Exits 1 when the
// program shows no window within 30 s, 2 on bad arguments.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/program_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 200 x 200 box in the middle of the canvas, read back from the screen.
class CanvasMiddle {
public:
    explicit CanvasMiddle(HWND canvas) : canvas_(canvas) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), Side, -Side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        screen_ = GetDC(nullptr);
        memory_ = CreateCompatibleDC(screen_);
        bitmap_ = CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        SelectObject(memory_, bitmap_);
    }
    ~CanvasMiddle() {
        DeleteDC(memory_);
        DeleteObject(bitmap_);
        ReleaseDC(nullptr, screen_);
    }
    CanvasMiddle(const CanvasMiddle&) = delete;
    CanvasMiddle& operator=(const CanvasMiddle&) = delete;

    // A digest of the box's pixels now.
    unsigned long long Digest() {
        RECT r;
        GetWindowRect(canvas_, &r);
        const int x = (r.left + r.right - Side) / 2, y = (r.top + r.bottom - Side) / 2;
        BitBlt(memory_, 0, 0, Side, Side, screen_, x, y, SRCCOPY);
        GdiFlush();
        unsigned long long h = 1469598103934665603ull;
        const auto* p = static_cast<const unsigned char*>(bits_);
        for (int i = 0; i < Side * Side * 4; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }

private:
    static constexpr int Side = 200;
    HWND canvas_;
    HDC screen_ = nullptr, memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
};

// How many times the picture changes in `seconds`, sampled every 10 ms, `step` called between
// the samples with the time gone so far.
template <typename Step>
int PicturesDuring(CanvasMiddle& canvas, double seconds, Step step) {
    const auto start = Clock::now();
    unsigned long long last = canvas.Digest();
    int changes = 0;
    for (;;) {
        const double gone = std::chrono::duration<double>(Clock::now() - start).count();
        if (gone >= seconds) return changes;
        step(gone);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const unsigned long long now = canvas.Digest();
        changes += now != last;
        last = now;
    }
}

INPUT Mouse(DWORD flags, POINT at = {}) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_MOVE) {
        in.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
        in.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    return in;
}
void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Puts the pointer at `at`, for a press there, once it is sure to stay (outside a menu, which
// holds the X pointer). Under wine the X server's pointer must go there too (SetCursorPos moves
// it; input sent alone may not): wine moves its pointer back to the X server's with each
// crossing event the X server sends, and a busy machine delivers those late, so that a press
// sent after a move alone can land where the X pointer was. The position is read back after
// 100 ms, when wine asks the X server for it.
bool PointerAt(POINT at) {
    for (int tries = 0; tries < 20; ++tries) {
        SetCursorPos(at.x, at.y);
        Send({Mouse(MOUSEEVENTF_MOVE, at)});
        Pause(150);
        POINT now{};
        if (GetCursorPos(&now) && now.x == at.x && now.y == at.y) return true;
    }
    return false;
}

// A point of the caption, away from its buttons, as the window itself says.
POINT CaptionPoint(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    for (int y = r.top; y < r.top + 60; ++y) {
        const POINT p{(r.left + r.right) / 2, y};
        if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTCAPTION) return p;
    }
    return {(r.left + r.right) / 2, r.top + 10};
}

std::wstring Title(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    PROCESS_INFORMATION process{};
    if (!StartProgram(argv[1], process)) return 1;
    const HWND window = WaitForWindow();
    const HWND canvasWindow =
        window != nullptr ? FindWindowExW(window, nullptr, CanvasClass, nullptr) : nullptr;
    if (canvasWindow == nullptr) {
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 1;
    SetForegroundWindow(window);
    Pause(1000);  // the window active, its first pictures shown
    CanvasMiddle canvas(canvasWindow);

    std::fprintf(out, "idle %d -\n", PicturesDuring(canvas, 1, [](double) {}));

    RECT before;
    GetWindowRect(window, &before);
    const POINT grab = CaptionPoint(window);
    if (!PointerAt(grab)) std::fprintf(out, "the pointer does not stay on the caption\n");
    // The press comes with a move to its place: a press alone, a while after the last move,
    // does not start the drag under wine.
    Send({Mouse(MOUSEEVENTF_MOVE, grab), Mouse(MOUSEEVENTF_LEFTDOWN)});
    const int dragged = PicturesDuring(canvas, 1, [&](double gone) {
        const int d = static_cast<int>(gone * 60);  // 60 pixels right and down in the second
        Send({Mouse(MOUSEEVENTF_MOVE, {grab.x + d, grab.y + d})});
    });
    Send({Mouse(MOUSEEVENTF_LEFTUP)});
    Pause(300);
    RECT after;
    GetWindowRect(window, &after);
    std::fprintf(out, "drag %d %ld,%ld\n", dragged, after.left - before.left,
                 after.top - before.top);

    Send({Key(VK_MENU, false), Key(VK_SPACE, false), Key(VK_SPACE, true), Key(VK_MENU, true)});
    Pause(300);
    bool menuOpen = false;
    const int inMenu = PicturesDuring(canvas, 1, [&](double) {
        const HWND menu = FindWindowW(L"#32768", nullptr);
        menuOpen = menuOpen || (menu != nullptr && IsWindowVisible(menu));
    });
    RECT c;
    GetWindowRect(canvasWindow, &c);
    Send({Mouse(MOUSEEVENTF_MOVE, {(c.left + c.right) / 2, (c.top + c.bottom) / 2}),
          Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP)});
    Pause(300);
    std::fprintf(out, "menu %d %d\n", inMenu, menuOpen ? 1 : 0);

    SetForegroundWindow(window);
    Send({Key(VK_MENU, false), Key(VK_MENU, true)});
    const int afterAlt = PicturesDuring(canvas, 1, [](double) {});
    Send({Key(VK_RIGHT, false), Key(VK_RIGHT, true)});
    Pause(500);
    std::fprintf(out, "alt %d %ls\n", afterAlt, Title(window).c_str());

    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD status = 259;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    std::fprintf(out, "exit %lu -\n", status);
    std::fclose(out);
    return 0;
}
