// The Win32 backend driven through its Toolkit interface, with window messages standing in
// for the user.

#include "app/toolkit.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/layout.h"
#include "app/shell.h"
#include "app/win32/win32_toolkit.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace {

const Event kNone{};
const Event kClose{Event::Kind::Close, 0};
Event Control(int32_t n) {
    return {Event::Kind::Control, n};
}

RECT Corners(Rect r) {
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

std::wstring WindowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The window with its canvas and sliders, as the shell opens it, and its messages drained.
class ToolkitTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit->Initialise()) << toolkit->Failure();
        ASSERT_TRUE(toolkit->OpenWindow(kWindowWidth, kWindowHeight, kCaption));
        canvas = toolkit->CreateCanvas(kCanvasRect);
        ASSERT_NE(canvas, nullptr);
        for (int32_t n = 1; n <= kSliderCount; ++n) {
            ASSERT_TRUE(toolkit->CreateSlider(n, SliderRect(n), kSliderMinimum, kSliderMaximum));
        }
        window = FindWindowW(kMainWindowClass, nullptr);
        ASSERT_NE(window, nullptr);
        canvasWindow = FindWindowExW(window, nullptr, kCanvasClass, nullptr);
        for (int32_t n = 1; n <= 3; ++n) sliders[n] = GetDlgItem(window, n);
        Drain();
    }
    void TearDown() override { toolkit->ShutDown(); }

    // Polls until no message and no event is left, keeping the events the polls return. A poll
    // that returns no event with no message waiting has found the queue empty.
    std::vector<Event> Drain() {
        std::vector<Event> events;
        for (int i = 0; i < 1000; ++i) {
            MSG msg;
            const bool waiting = PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            const Event ev = toolkit->PollEvent();
            if (ev.kind != Event::Kind::None)
                events.push_back(ev);
            else if (!waiting)
                break;
        }
        return events;
    }
    std::vector<Event> Polls(int count) {
        std::vector<Event> events;
        for (int i = 0; i < count; ++i) events.push_back(toolkit->PollEvent());
        return events;
    }
    void PostSliderNotification(int32_t n, WORD code) {
        PostMessageW(window, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(sliders[n]));
    }

    std::unique_ptr<Toolkit> toolkit = MakeToolkit();
    DrawSurface* canvas = nullptr;
    HWND window = nullptr, canvasWindow = nullptr;
    HWND sliders[4] = {};
};

TEST_F(ToolkitTest, TheWindowHasACloseBoxOnlyAndItsClientAreaIsCentredOnTheScreen) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICON), 0u);
    EXPECT_EQ(WindowText(window), L"Icosahedron+Dodecahedron");

    RECT client, outer;
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    EXPECT_EQ(client.right, kWindowWidth);
    EXPECT_EQ(client.bottom, kWindowHeight);
    const LONG w = outer.right - outer.left, h = outer.bottom - outer.top;
    EXPECT_EQ(outer.left, std::max((GetSystemMetrics(SM_CXSCREEN) - w) / 2, 0L));
    EXPECT_EQ(outer.top, std::max((GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0L));
}

TEST_F(ToolkitTest, TheCanvasAndTheThreeTrackbarsTakeTheirPlaces) {
    struct Expected {
        HWND control;
        RECT where;
        bool tabStop;
    };
    ASSERT_NE(canvasWindow, nullptr);
    for (const Expected& e : {Expected{canvasWindow, Corners(kCanvasRect), false},
                              Expected{sliders[1], Corners(SliderRect(1)), true},
                              Expected{sliders[2], Corners(SliderRect(2)), true},
                              Expected{sliders[3], Corners(SliderRect(3)), true}}) {
        ASSERT_NE(e.control, nullptr);
        RECT r;
        GetWindowRect(e.control, &r);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(EqualRect(&r, &e.where))
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_EQ((GetWindowLongW(e.control, GWL_STYLE) & WS_TABSTOP) != 0, e.tabStop);
    }
    for (int32_t n = 1; n <= 3; ++n) {
        wchar_t cls[64] = {};
        GetClassNameW(sliders[n], cls, 64);
        EXPECT_STREQ(cls, TRACKBAR_CLASSW);
        EXPECT_EQ(SendMessageW(sliders[n], TBM_GETRANGEMIN, 0, 0), 0);
        EXPECT_EQ(SendMessageW(sliders[n], TBM_GETRANGEMAX, 0, 0), 360);
        EXPECT_EQ(toolkit->SliderPosition(n), 0);
    }
}

// One message per poll, and a poll that hands out an event handles none.
TEST_F(ToolkitTest, EachPollHandlesOneMessageOrHandsOutOneEvent) {
    PostSliderNotification(1, TB_THUMBTRACK);
    PostSliderNotification(3, TB_ENDTRACK);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Polls(7),
              (std::vector<Event>{kNone, Control(1), kNone, Control(3), kNone, kClose, kNone}));
}

TEST_F(ToolkitTest, EveryTrackbarNotificationRaisesAnEvent) {
    for (WORD code : {TB_LINEUP, TB_LINEDOWN, TB_PAGEUP, TB_PAGEDOWN, TB_THUMBPOSITION,
                      TB_THUMBTRACK, TB_TOP, TB_BOTTOM, TB_ENDTRACK}) {
        PostSliderNotification(2, code);
        EXPECT_EQ(Polls(2), (std::vector<Event>{kNone, Control(2)})) << "code " << code;
    }
}

// A key press notifies twice (the move, then its end); the second finds the first still
// queued and is not queued again.
TEST_F(ToolkitTest, AKeyPressMovesTheFocusedTrackbarAndQueuesOneEvent) {
    SendMessageW(sliders[2], WM_KEYDOWN, VK_END, 0);
    SendMessageW(sliders[2], WM_KEYUP, VK_END, 0);
    EXPECT_EQ(toolkit->SliderPosition(2), 360);
    EXPECT_EQ(Drain(), std::vector<Event>{Control(2)});
    SendMessageW(sliders[2], WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Drain(), std::vector<Event>{Control(2)});
    SendMessageW(sliders[2], WM_KEYUP, VK_LEFT, 0);
    EXPECT_EQ(Drain(), std::vector<Event>{Control(2)});
    EXPECT_EQ(toolkit->SliderPosition(2), 359);
}

TEST_F(ToolkitTest, APositionSetByTheProgramRaisesNothing) {
    SendMessageW(sliders[1], TBM_SETPOS, TRUE, 90);
    EXPECT_EQ(toolkit->SliderPosition(1), 90);
    EXPECT_EQ(Drain(), std::vector<Event>{});
}

TEST_F(ToolkitTest, MouseMessagesOverTheCanvasRaiseControlEventsForTheCanvas) {
    for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN,
                         WM_XBUTTONDOWN, WM_MOUSELEAVE}) {
        SendMessageW(canvasWindow, message, 0, MAKELPARAM(10, 10));
        EXPECT_EQ(Drain(), std::vector<Event>{Control(0)}) << "message " << message;
    }
}

TEST_F(ToolkitTest, ACloseRequestRaisesTheCloseEventAndKeepsTheWindow) {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Drain(), std::vector<Event>{kClose});
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(ToolkitTest, TheTitleTakesTheTextAsItStands) {
    toolkit->SetWindowTitle("ax:0,ay:90,az:360");
    EXPECT_EQ(WindowText(window), L"ax:0,ay:90,az:360");
    toolkit->SetWindowTitle("30\xC2\xB0");  // UTF-8
    EXPECT_EQ(WindowText(window), L"30\u00B0");
}

TEST_F(ToolkitTest, ShutDownDestroysTheWindowAndItsControls) {
    toolkit->ShutDown();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(canvasWindow));
    EXPECT_FALSE(IsWindow(sliders[1]));
}

// Reads back what the canvas window shows.
std::vector<uint32_t> Shown(HWND canvas) {
    const int32_t w = kCanvasRect.width, h = kCanvasRect.height;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(info.bmiHeader), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC dc = GetDC(canvas);
    const HDC memory = CreateCompatibleDC(dc);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(canvas, dc);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
}

TEST_F(ToolkitTest, EndDrawingShowsThePictureAtOnce) {
    ResetSolidState();
    BuildModel();
    Angles = {30, 40, 50};
    RotateStep();
    DrawFrame(*canvas);
    Picture expected;
    DrawFrame(expected);
    const std::vector<uint32_t> shown = Shown(canvasWindow);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), expected.Data()));
}

}  // namespace
