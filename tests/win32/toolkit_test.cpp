// The Win32 backend driven through its Toolkit interface, with window messages standing in
// for the user.

#include "app/toolkit.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <commctrl.h>
#include <oleacc.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/layout.h"
#include "app/shell.h"
#include "app/win32/wait_until.h"
#include "app/win32/win32_toolkit.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"
#include "tests/win32/canvas_screen.h"

namespace {

const Event NoEvent{};
const Event CloseEvent{Event::Kind::Close, 0};
// Number 0 is the canvas, and 1 to 3 are the sliders.
Event Control(int32_t n) {
    return {Event::Kind::Control, n};
}

// The layout gives a corner and a size, while a Win32 RECT gives edges, with right and bottom just
// outside the area.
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
        canvas = OpenProgramWindow(*toolkit);
        ASSERT_NE(canvas, nullptr) << toolkit->Failure();
        window = FindWindowW(MainWindowClass, nullptr);
        ASSERT_NE(window, nullptr);
        canvasWindow = FindWindowExW(window, nullptr, CanvasClass, nullptr);
        for (int32_t n = 1; n <= 3; ++n) sliders[n] = GetDlgItem(window, n);
        Drain();
    }
    void TearDown() override { toolkit->ShutDown(); }

    // Polls until no message and no event is left, keeping the events the polls return. A poll
    // that returns no event with no message waiting has found the queue empty.
    std::vector<Event> Drain() {
        std::vector<Event> events;
        // The bound ends the loop even if messages keep arriving.
        for (int i = 0; i < 1000; ++i) {
            MSG msg;
            // Looked up before the poll, because the poll may take the last message and hand out
            // its event only next time. For one posted notification the passes are: message
            // waiting and no event; nothing waiting and the event; nothing at all, which ends the
            // loop.
            const bool waiting = PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            const Event ev = toolkit->PollEvent();
            if (ev.kind != Event::Kind::None)
                events.push_back(ev);
            else if (!waiting)
                break;
        }
        return events;
    }
    // Unlike Drain, keeps the empty results, so a test can tell at which poll an event came out.
    std::vector<Event> Polls(int count) {
        std::vector<Event> events;
        for (int i = 0; i < count; ++i) events.push_back(toolkit->PollEvent());
        return events;
    }
    // Imitates what a trackbar tells its parent: the code in the low word of wParam and the
    // trackbar's handle in lParam. It is posted, not sent, so it waits in the queue for a poll.
    void PostSliderNotification(int32_t n, WORD code) {
        PostMessageW(window, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(sliders[n]));
    }

    std::unique_ptr<Toolkit> toolkit = MakeToolkit();
    DrawSurface* canvas = nullptr;
    HWND window = nullptr, canvasWindow = nullptr;
    // Slot 0 stays null so that the index is the slider's number.
    HWND sliders[4] = {};
};

TEST_F(ToolkitTest, TheWindowHasACloseBoxOnlyAndItsClientAreaIsCentredOnTheScreen) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0u);  // the program's own icon
    EXPECT_EQ(WindowText(window), L"Icosahedron+Dodecahedron");

    RECT client, outer;
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    EXPECT_EQ(client.right, WindowWidth);
    EXPECT_EQ(client.bottom, WindowHeight);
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
    for (const Expected& e : {Expected{canvasWindow, Corners(CanvasRect), false},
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
    EXPECT_EQ(Polls(7), (std::vector<Event>{NoEvent, Control(1), NoEvent, Control(3), NoEvent,
                                            CloseEvent, NoEvent}));
}

TEST_F(ToolkitTest, EveryTrackbarNotificationRaisesAnEvent) {
    for (WORD code : {TB_LINEUP, TB_LINEDOWN, TB_PAGEUP, TB_PAGEDOWN, TB_THUMBPOSITION,
                      TB_THUMBTRACK, TB_TOP, TB_BOTTOM, TB_ENDTRACK}) {
        PostSliderNotification(2, code);
        EXPECT_EQ(Polls(2), (std::vector<Event>{NoEvent, Control(2)})) << "code " << code;
    }
}

// A key press notifies twice (the move, then its end); the second finds the first still
// queued and is not queued again.
TEST_F(ToolkitTest, AKeyPressMovesTheFocusedTrackbarAndQueuesOneEvent) {
    // Sent messages are handled before SendMessageW returns, so the position has changed and the
    // notifications have reached the window before any poll is made.
    SendMessageW(sliders[2], WM_KEYDOWN, VK_END, 0);
    SendMessageW(sliders[2], WM_KEYUP, VK_END, 0);
    EXPECT_EQ(toolkit->SliderPosition(2), 360);
    EXPECT_EQ(Drain(), std::vector<Event>{Control(2)});
    // Here the queue is emptied between the key going down and coming up, so each of the two
    // notifications yields an event of its own. One step left of 360 leaves 359.
    SendMessageW(sliders[2], WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Drain(), std::vector<Event>{Control(2)});
    SendMessageW(sliders[2], WM_KEYUP, VK_LEFT, 0);
    EXPECT_EQ(Drain(), std::vector<Event>{Control(2)});
    EXPECT_EQ(toolkit->SliderPosition(2), 359);
}

TEST_F(ToolkitTest, TheFirstSliderHasTheFocusWhenTheWindowIsActive) {
    SetActiveWindow(window);
    Drain();
    EXPECT_EQ(GetFocus(), sliders[1]);
    SetFocus(sliders[3]);  // the focus a slider had comes back with the window
    SetActiveWindow(GetDesktopWindow());
    SetActiveWindow(window);
    EXPECT_EQ(GetFocus(), sliders[3]);
}

// The Windows trackbar's convention: Right and Down increase, Left and Up decrease; Page Down
// and Page Up by ten.
TEST_F(ToolkitTest, KeysMoveTheTrackbarAsWindowsTrackbarsDoWithPagesOfTen) {
    struct Case {
        WPARAM key;
        int32_t position;
    };
    // The cases build on each other, each starting where the last one stopped: 0, 10, 20, 21, 22
    // and back to 10. Page Down at 360 and Page Up at 0 show that the position stays within the
    // range.
    for (const Case& c :
         {Case{VK_NEXT, 10}, Case{VK_NEXT, 20}, Case{VK_RIGHT, 21}, Case{VK_DOWN, 22},
          Case{VK_UP, 21}, Case{VK_LEFT, 20}, Case{VK_PRIOR, 10}, Case{VK_END, 360},
          Case{VK_NEXT, 360}, Case{VK_HOME, 0}, Case{VK_PRIOR, 0}}) {
        SendMessageW(sliders[1], WM_KEYDOWN, c.key, 0);
        SendMessageW(sliders[1], WM_KEYUP, c.key, 0);
        EXPECT_EQ(toolkit->SliderPosition(1), c.position) << "key " << c.key;
    }
}

TEST_F(ToolkitTest, APositionSetByTheProgramRaisesNothing) {
    // A trackbar notifies its parent of the user's moves, not of TBM_SETPOS.
    SendMessageW(sliders[1], TBM_SETPOS, TRUE, 90);
    EXPECT_EQ(toolkit->SliderPosition(1), 90);
    EXPECT_EQ(Drain(), std::vector<Event>{});
}

TEST_F(ToolkitTest, MouseMessagesOverTheCanvasRaiseControlEventsForTheCanvas) {
    for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN,
                         WM_XBUTTONDOWN, WM_MOUSELEAVE}) {
        // Drained after each message, so that an event still queued from one message cannot stand
        // in for the next.
        SendMessageW(canvasWindow, message, 0, MAKELPARAM(10, 10));
        EXPECT_EQ(Drain(), std::vector<Event>{Control(0)}) << "message " << message;
    }
}

TEST_F(ToolkitTest, ShutDownDestroysTheWindowAndItsControls) {
    // Windows destroys child windows together with their parent, so the canvas and the sliders
    // must go too.
    toolkit->ShutDown();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(canvasWindow));
    EXPECT_FALSE(IsWindow(sliders[1]));
}

// Draws the picture of the angles 30, 40, 50 on `canvas`, and returns the renderer's own at the
// canvas's scale.
Picture DrawAt(DrawSurface& canvas, AngleState angles = {30, 40, 50}) {
    Solid solid;
    solid.Angles = angles;
    RotateStep(solid);
    Solid same = solid;
    DrawFrame(solid, canvas);
    Picture expected(canvas.Scale());
    DrawFrame(same, expected);
    return expected;
}

TEST_F(ToolkitTest, EndDrawingShowsThePictureAtOnce) {
    const Picture expected = DrawAt(*canvas);
    EXPECT_EQ(canvas->Scale(), PictureScale{});
    EXPECT_EQ(Differing(Shown(canvasWindow), expected, Picture::UnscaledWhole), 0u);
}

RECT PlaceIn(HWND control, HWND window) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The window's frame: its outer size less its client area's.
SIZE Frame(HWND window) {
    RECT client, outer;
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    return {outer.right - outer.left - client.right, outer.bottom - outer.top - client.bottom};
}

// As Windows tells a window moved to a monitor of another DPI: the place and size it suggests,
// here a client area of `width` x `height` at (10, 20).
void ChangeDpi(HWND window, UINT dpi, LONG width, LONG height) {
    const SIZE frame = Frame(window);
    RECT suggested{10, 20, 10 + width + frame.cx, 20 + height + frame.cy};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// As when the window is moved to a monitor of another scale: the window takes the place and
// size Windows suggests, the sliders their height at the new scale (rounded as MulDiv rounds),
// the canvas the rest; the picture is drawn at the new scale, at the device's resolution
// where the scale is not whole (each picture pixel one device pixel, no blend) and as the
// picture at 1 in blocks where it is, and fills the canvas.
TEST_F(ToolkitTest, ADpiChangeScalesTheWindowItsControlsAndThePicture) {
    struct Case {
        UINT dpi;
        LONG width, height, canvasHeight, sliderHeight;
        double scale;
    };
    for (const Case& c : {Case{144, 960, 810, 720, 30, 1.5}, Case{120, 800, 675, 600, 25, 1.25},
                          Case{192, 1280, 1080, 960, 40, 2}, Case{96, 640, 540, 480, 20, 1}}) {
        ChangeDpi(window, c.dpi, c.width, c.height);
        RECT client, outer;
        GetClientRect(window, &client);
        GetWindowRect(window, &outer);
        EXPECT_EQ(client.right, c.width) << c.dpi;
        EXPECT_EQ(client.bottom, c.height) << c.dpi;
        EXPECT_EQ(outer.left, 10) << c.dpi;
        EXPECT_EQ(outer.top, 20) << c.dpi;
        RECT expected{0, 0, c.width, c.canvasHeight};
        RECT r = PlaceIn(canvasWindow, window);
        EXPECT_TRUE(EqualRect(&r, &expected)) << c.dpi << ": canvas " << r.right << "x" << r.bottom;
        for (int32_t n = 1; n <= 3; ++n) {
            const LONG top = c.canvasHeight + (n - 1) * c.sliderHeight;
            expected = {0, top, c.width, top + c.sliderHeight};
            r = PlaceIn(sliders[n], window);
            EXPECT_TRUE(EqualRect(&r, &expected)) << c.dpi << ": slider " << n << " at " << r.top;
        }
        const PictureScale scale = *PictureScale::Of(c.scale);
        const Picture picture = DrawAt(*canvas);
        EXPECT_EQ(canvas->Scale(), scale) << c.dpi;
        EXPECT_EQ(Differing(Shown(canvasWindow), picture, {0, 0, c.width, c.canvasHeight}), 0u)
            << c.dpi;
    }
}

// Before a change of DPI Windows asks the size the window wants at the new DPI: the usual
// layout's there, with the frame at that DPI. Given that size, the client area is the usual one.
TEST_F(ToolkitTest, BeforeADpiChangeTheWindowAsksForTheUsualSizeAtTheNewDpi) {
    struct Case {
        UINT dpi;
        LONG width, height;
    };
    for (const Case& c :
         {Case{120, 800, 675}, Case{144, 960, 810}, Case{192, 1280, 1080}, Case{96, 640, 540}}) {
        RECT outer{0, 0, c.width, c.height};
        ASSERT_TRUE(AdjustWindowRectExForDpi(&outer, GetWindowLongW(window, GWL_STYLE), FALSE,
                                             GetWindowLongW(window, GWL_EXSTYLE), c.dpi));
        SIZE asked{1, 1};
        EXPECT_TRUE(
            SendMessageW(window, WM_GETDPISCALEDSIZE, c.dpi, reinterpret_cast<LPARAM>(&asked)));
        EXPECT_EQ(asked.cx, outer.right - outer.left) << c.dpi;
        EXPECT_EQ(asked.cy, outer.bottom - outer.top) << c.dpi;
    }
}

// At twice the scale every picture pixel is shown as an exact block of 2 x 2 device pixels of
// the picture at 1, as before scales other than whole ones were drawn.
TEST_F(ToolkitTest, AtTwiceTheScaleEachPicturePixelIsATwoByTwoBlock) {
    ChangeDpi(window, 192, 1280, 1080);
    Picture atOne;
    DrawAt(*canvas);
    Solid solid;
    solid.Angles = {30, 40, 50};
    RotateStep(solid);
    DrawFrame(solid, atOne);
    const Screen shown = Shown(canvasWindow);
    ASSERT_EQ(shown.width, 1280);
    ASSERT_EQ(shown.height, 960);
    size_t differing = 0;
    for (int y = 0; y < 960; ++y) {
        for (int x = 0; x < 1280; ++x) differing += shown.At(x, y) != atOne.At(x / 2, y / 2);
    }
    EXPECT_EQ(differing, 0u);
}

// Given another size from outside (another program's SetWindowPos, a maximise), the window
// lays itself out again: the sliders across the bottom at their height, the canvas above them,
// and in it the whole picture at the largest scale that fits, in the middle, on black.
TEST_F(ToolkitTest, AWindowGivenAnotherSizeShowsTheWholePictureCentredOnBlack) {
    struct Case {
        LONG width, height;
    };
    for (const Case& c :
         {Case{1100, 1000}, Case{1000, 400}, Case{300, 540}, Case{640, 540}, Case{120, 150}}) {
        const SIZE frame = Frame(window);
        SetWindowPos(window, nullptr, 0, 0, c.width + frame.cx, c.height + frame.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        const LONG canvasHeight = std::max(0L, c.height - 3 * UsualSliderHeight);
        for (int32_t n = 1; n <= 3; ++n) {
            const LONG top = canvasHeight + (n - 1) * UsualSliderHeight;
            const RECT expected{0, top, c.width, top + UsualSliderHeight};
            const RECT r = PlaceIn(sliders[n], window);
            EXPECT_TRUE(EqualRect(&r, &expected)) << c.width << "x" << c.height << ": slider " << n;
        }
        const PictureScale scale = PictureScale::Fitting(c.width, canvasHeight);
        const Picture picture = DrawAt(*canvas);
        EXPECT_EQ(canvas->Scale(), scale) << c.width << "x" << c.height;
        const Screen shown = Shown(canvasWindow);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, canvasHeight);
        EXPECT_EQ(Differing(shown, picture, PlacePicture(c.width, canvasHeight, scale)), 0u)
            << c.width << "x" << c.height;
    }
}

// Each picture repaints only the device pixels that changed, at every scale: a mark put on the
// window stays wherever the next picture changed nothing, and only there.
TEST_F(ToolkitTest, EachPictureRepaintsOnlyWhatChanged) {
    for (UINT dpi : {96u, 120u, 144u, 192u}) {
        ChangeDpi(window, dpi, MulDiv(640, dpi, 96), MulDiv(540, dpi, 96));
        const Picture first = DrawAt(*canvas, {30, 40, 50});
        const HDC dc = GetDC(canvasWindow);
        const HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        const RECT all{0, 0, first.Width(), first.Height()};
        FillRect(dc, &all, green);
        DeleteObject(green);
        ReleaseDC(canvasWindow, dc);
        const Picture next = DrawAt(*canvas, {31, 40, 50});
        // The box the second picture changes, drawn after the first.
        Picture both = first;
        both.TakeChanges();
        DrawAt(both, {31, 40, 50});
        const PixelBox changed = both.Changed();
        ASSERT_FALSE(changed.Empty()) << dpi;
        const Screen shown = Shown(canvasWindow);
        size_t wrong = 0;
        for (int32_t y = 0; y < shown.height; ++y) {
            for (int32_t x = 0; x < shown.width; ++x) {
                const bool inside = x >= changed.left && x < changed.right && y >= changed.top &&
                                    y < changed.bottom;
                wrong += shown.At(x, y) != (inside ? next.At(x, y) : 0xFF00FF00u);
            }
        }
        EXPECT_EQ(wrong, 0u) << dpi;
    }
}

struct Accessible {
    std::wstring name, description, value;
    LONG role = 0;
};

// What a screen reader reads of a window's client area, through Active Accessibility.
Accessible Read(HWND control) {
    Accessible read;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          IID_IAccessible, reinterpret_cast<void**>(&object)))) {
        // With no accessible object the texts stay empty and the role 0, so the caller's
        // comparisons fail rather than the read.
        return read;
    }
    VARIANT self;
    self.vt = VT_I4;
    // Asks about the object itself and not about one of its children.
    self.lVal = CHILDID_SELF;
    using Getter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
    auto text = [&](Getter get) {
        BSTR b = nullptr;
        // A getter may succeed and still give no string; both that and a failure read as empty
        // text. The string is copied here because the caller owns the BSTR and frees it on the
        // next line, where null is allowed.
        std::wstring t = SUCCEEDED((object->*get)(self, &b)) && b != nullptr ? b : L"";
        SysFreeString(b);
        return t;
    };
    read.name = text(&IAccessible::get_accName);
    read.description = text(&IAccessible::get_accDescription);
    read.value = text(&IAccessible::get_accValue);
    VARIANT role;
    VariantInit(&role);
    // The role is a number only when the variant says so; otherwise it stays 0.
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) read.role = role.lVal;
    object->Release();
    return read;
}

TEST_F(ToolkitTest, AScreenReaderReadsWhatTheCanvasShowsAndWhatEachSliderSets) {
    const Accessible shown = Read(canvasWindow);
    EXPECT_EQ(shown.name, L"Icosahedron and dodecahedron");
    EXPECT_NE(shown.description.find(L"icosahedron turning"), std::wstring::npos)
        << std::string(shown.description.begin(), shown.description.end());
    EXPECT_EQ(shown.role, ROLE_SYSTEM_ANIMATION);
    // Moves one slider away from the others, so that a value read from the wrong slider would
    // show.
    SendMessageW(sliders[2], TBM_SETPOS, TRUE, 30);
    for (int32_t n = 1; n <= 3; ++n) {
        const Accessible slider = Read(sliders[n]);
        // Picks the axis letter by slider number: 1 is x, 2 is y and 3 is z.
        const std::wstring axis(1, L"xyz"[n - 1]);
        EXPECT_EQ(slider.name, L"Rotation about " + axis);
        EXPECT_NE(slider.description.find(L"degrees"), std::wstring::npos);
        EXPECT_EQ(slider.role, ROLE_SYSTEM_SLIDER);
        EXPECT_EQ(slider.value, n == 2 ? L"30 degrees" : L"0 degrees");
    }
}

// A message sent from another thread while the loop sleeps (as a screen reader's request is)
// is answered during the sleep; the sleep lasts its whole time, and messages posted to the
// window, input among them, wait for the polls.
TEST_F(ToolkitTest, TheSleepAnswersSentMessagesAndLeavesPostedOnesQueued) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    std::atomic<bool> answered = false;
    std::thread reader([&] {
        wchar_t text[64];
        SendMessageW(window, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
        answered = true;
    });
    const auto start = std::chrono::steady_clock::now();
    toolkit->Sleep(1000);
    const auto slept = std::chrono::steady_clock::now() - start;
    const bool answeredDuringTheSleep = answered;
    reader.join();
    EXPECT_TRUE(answeredDuringTheSleep);
    EXPECT_GE(slept, std::chrono::milliseconds(1000));
    EXPECT_EQ(Polls(2), (std::vector<Event>{NoEvent, CloseEvent}));
}

// The loop's wait, on the system's own timers, never ends early. How late it ends is the
// machine's (a busy one makes it late by any amount); the wait's own arithmetic, which would
// make it late every time, is pinned on a clock of the test's own below.
TEST_F(ToolkitTest, TheLoopsWaitNeverEndsEarly) {
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        toolkit->Sleep(SleepMilliseconds);
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(SleepMilliseconds));
    }
}

// WaitUntil on a clock of the test's own (microseconds), with waits that each last some time
// after the one asked for: the wait ends at the first reading at or after its end, asks for
// no empty wait, and with waits that last at most what they ask ends within a millisecond.
// What the message box captioned Polyhedra says that `failing` raises with no standard error
// to write to (it dismisses the box); empty when no box came within 10 s.
std::string BoxShownBy(const std::function<void()>& failing) {
    std::string said;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int i = 0; i < 1000 && !done; ++i) {
            if (HWND box = FindWindowW(L"#32770", L"Polyhedra")) {
                EnumChildWindows(
                    box,
                    [](HWND child, LPARAM into) {
                        char text[1024] = {};
                        GetWindowTextA(child, text, sizeof text);
                        *reinterpret_cast<std::string*>(into) += text;
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&said));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    });
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    failing();
    SetStdHandle(STD_ERROR_HANDLE, err);
    done = true;
    reader.join();
    return said;
}

// A failure reaches the message box whoever finds it: the contract's own checks (a window of
// no size) or the backend (its window class already taken).
TEST(FailureBoxTest, EveryFailureIsShownWithNoStandardError) {
    {
        const std::unique_ptr<Toolkit> toolkit = MakeToolkit();
        ASSERT_TRUE(toolkit->Initialise()) << toolkit->Failure();
        ASSERT_TRUE(toolkit->InitialiseAccelerated()) << toolkit->Failure();
        const std::string said =
            BoxShownBy([&] { EXPECT_FALSE(toolkit->OpenWindow(0, 480, "x")); });
        EXPECT_NE(said.find("cannot open the window"), std::string::npos) << said;
        toolkit->ShutDown();
    }
    {
        WNDCLASSEXW taken{};
        taken.cbSize = sizeof(taken);
        taken.lpfnWndProc = DefWindowProcW;
        taken.hInstance = GetModuleHandleW(nullptr);
        taken.lpszClassName = MainWindowClass;
        ASSERT_NE(RegisterClassExW(&taken), 0);
        const std::unique_ptr<Toolkit> toolkit = MakeToolkit();
        const std::string said = BoxShownBy([&] { EXPECT_FALSE(toolkit->Initialise()); });
        EXPECT_NE(said.find("cannot register the window classes"), std::string::npos) << said;
        UnregisterClassW(MainWindowClass, GetModuleHandleW(nullptr));
    }
}

TEST(WaitUntilTest, EndsAtItsEndWhateverTheWaitsLast) {
    struct Case {
        const char* name;
        int64_t start, end;
        int64_t (*lasts)(uint32_t asked);  // microseconds
        int64_t latest;                    // the latest end allowed
        int most;                          // the most waits allowed
    };
    const Case cases[] = {
        {"exact", 0, 50'000, [](uint32_t ms) { return int64_t{ms} * 1000; }, 50'000, 1},
        {"between milliseconds", 300, 50'300, [](uint32_t ms) { return int64_t{ms} * 1000; },
         50'300, 1},
        {"a timer 0.4 ms early", 0, 50'000, [](uint32_t ms) { return int64_t{ms} * 1000 - 400; },
         50'999, 3},
        {"woken every 7 ms", 0, 50'000,
         [](uint32_t ms) { return std::min<int64_t>(int64_t{ms} * 1000, 7'000); }, 50'999, 8},
        {"woken at once", 0, 5'000, [](uint32_t) { return int64_t{1}; }, 5'999, 5'000},
        {"a tick late", 0, 50'000, [](uint32_t ms) { return int64_t{ms} * 1000 + 15'600; }, 65'600,
         1},
        {"nothing to wait", 7'000, 7'000, [](uint32_t) { return int64_t{1'000}; }, 7'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t clock = c.start;
        int waits = 0;
        WaitUntil(
            c.end, [&] { return clock; },
            [&](uint32_t ms) {
                EXPECT_GT(ms, 0u);
                EXPECT_LE(int64_t{ms} * 1000, c.end - clock + 999) << "more than is left";
                clock += c.lasts(ms);
                return ++waits <= 10'000;
            });
        EXPECT_GE(clock, c.end);
        EXPECT_LE(clock, c.latest);
        EXPECT_LE(waits, c.most);
    }
}

TEST(WaitUntilTest, AFailedWaitEndsItAtOnce) {
    int64_t clock = 0;
    int waits = 0;
    WaitUntil(
        50'000, [&] { return clock; },
        [&](uint32_t) {
            ++waits;
            return false;
        });
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(clock, 0);
}

}  // namespace
