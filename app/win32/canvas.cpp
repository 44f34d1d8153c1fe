#include "app/win32/canvas.h"

#include "app/accessible_text.h"
#include "app/win32/accessible.h"
#include "app/win32/wide_text.h"
#include "app/win32/win32_toolkit.h"

namespace {

constexpr Event kCanvasEvent{Event::Kind::Control, 0};

const AccessibleText& CanvasText() {
    static const AccessibleText text{Widen(kCanvasName), Widen(kCanvasDescription),
                                     ROLE_SYSTEM_ANIMATION};
    return text;
}

BITMAPINFO TopDownBgra() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = Picture::kWidth;
    info.bmiHeader.biHeight = -Picture::kHeight;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

bool Canvas::RegisterClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kCanvasClass;  // no background brush: the picture covers everything
    return RegisterClassExW(&wc) != 0;
}

std::unique_ptr<Canvas> Canvas::Create(HWND parent, Rect where, EventQueue& events) {
    std::unique_ptr<Canvas> canvas(new Canvas(events));
    if (!canvas->MakePicture() || !canvas->MakeWindow(parent, where)) return nullptr;
    return canvas;
}

bool Canvas::MakePicture() {
    picture_ = std::unique_ptr<Picture>(new (std::nothrow) Picture);
    return picture_ != nullptr;
}

bool Canvas::MakeWindow(HWND parent, Rect where) {
    window_ =
        CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE, where.x, where.y, where.width,
                        where.height, parent, nullptr, GetModuleHandleW(nullptr), this);
    return window_ != nullptr;
}

Canvas::~Canvas() {
    if (window_ != nullptr) DestroyWindow(window_);
}

// GDI may still be reading the previous picture from a batched call: let it finish first.
bool Canvas::BeginDrawing() {
    GdiFlush();
    return picture_->BeginDrawing();
}

void Canvas::FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) {
    picture_->FillBox(x, y, width, height, colour);
}

void Canvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) {
    picture_->Line(x1, y1, x2, y2, colour);
}

void Canvas::EndDrawing() {
    picture_->EndDrawing();
    // Only what changed, in the client area's pixels (the picture is stretched over it);
    // the window keeps the rest, and repaints all of it whenever exposed.
    const PixelBox box = picture_->Changed();
    picture_->ForgetChanges();
    if (box.Empty()) return;
    RECT client;
    GetClientRect(window_, &client);
    auto down = [](LONG v, LONG size, LONG of) {
        return static_cast<LONG>(int64_t{v} * size / of);
    };
    auto up = [](LONG v, LONG size, LONG of) {
        return static_cast<LONG>((int64_t{v} * size + of - 1) / of);
    };
    const RECT changed{down(box.left, client.right, Picture::kWidth),
                       down(box.top, client.bottom, Picture::kHeight),
                       up(box.right, client.right, Picture::kWidth),
                       up(box.bottom, client.bottom, Picture::kHeight)};
    InvalidateRect(window_, &changed, FALSE);
    UpdateWindow(window_);
}

LRESULT CALLBACK Canvas::WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE) {
        auto* made = static_cast<Canvas*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        made->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    }
    auto* canvas = reinterpret_cast<Canvas*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (canvas == nullptr) return DefWindowProcW(window, message, wp, lp);
    if (message == WM_NCDESTROY) {  // destroyed with its parent, or by the destructor
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        canvas->window_ = nullptr;
        return DefWindowProcW(window, message, wp, lp);
    }
    return canvas->Handle(message, wp, lp);
}

LRESULT Canvas::Handle(UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_GETOBJECT:
            if (static_cast<LONG>(lp) == OBJID_CLIENT)
                return AnswerGetObject(window_, wp, CanvasText());
            return DefWindowProcW(window_, message, wp, lp);
        case WM_MOUSEMOVE:
            MouseMoved();
            return 0;
        case WM_MOUSELEAVE:
            trackingMouse_ = false;
            events_.Push(kCanvasEvent);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            events_.Push(kCanvasEvent);
            return 0;
        case WM_XBUTTONDOWN:
            events_.Push(kCanvasEvent);
            return TRUE;
        default:
            return DefWindowProcW(window_, message, wp, lp);
    }
}

// The picture fills the window, each of its pixels a block of whole device pixels where the
// window is a whole multiple of its size: nearest-neighbour scaling, never a blend. Painting is
// clipped to the part to be repainted.
void Canvas::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window_, &ps);
    RECT client;
    GetClientRect(window_, &client);
    const BITMAPINFO info = TopDownBgra();
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, Picture::kWidth, Picture::kHeight,
                  picture_->Data(), &info, DIB_RGB_COLORS, SRCCOPY);
    EndPaint(window_, &ps);
}

// The first movement after the mouse came in is its entry: from then on Windows reports its
// exit with WM_MOUSELEAVE.
void Canvas::MouseMoved() {
    if (!trackingMouse_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
        trackingMouse_ = TrackMouseEvent(&track) != FALSE;
    }
    events_.Push(kCanvasEvent);
}
