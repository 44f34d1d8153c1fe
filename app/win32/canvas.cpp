#include "app/win32/canvas.h"

#include <new>

#include "app/accessible_text.h"
#include "app/layout.h"
#include "app/win32/accessible.h"
#include "app/win32/wide_text.h"
#include "app/win32/win32_toolkit.h"

namespace {

constexpr Event CanvasEvent{Event::Kind::Control, 0};

const AccessibleText& CanvasText() {
    static const AccessibleText text{Widen(CanvasName), Widen(CanvasDescription),
                                     ROLE_SYSTEM_ANIMATION};
    return text;
}

// Rows of `width` pixels, `height` of them.
BITMAPINFO TopDownBgra(int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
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
    wc.lpszClassName = CanvasClass;  // no background brush: the picture covers everything
    return RegisterClassExW(&wc) != 0;
}

std::unique_ptr<Canvas> Canvas::Create(HWND parent, Rect where, EventQueue& events) {
    std::unique_ptr<Canvas> canvas;
    try {
        canvas.reset(new Canvas(events));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!canvas->MakeWindow(parent, where)) return nullptr;
    canvas->Follow(where.width, where.height);
    return canvas;
}

bool Canvas::MakeWindow(HWND parent, Rect where) {
    window_ =
        CreateWindowExW(0, CanvasClass, L"", WS_CHILD | WS_VISIBLE, where.x, where.y, where.width,
                        where.height, parent, nullptr, GetModuleHandleW(nullptr), this);
    return window_ != nullptr;
}

Canvas::~Canvas() {
    if (window_ != nullptr) DestroyWindow(window_);
}

bool Canvas::Present(const PixelBox& box) {
    if (box.Empty()) return true;
    const RECT changed{place_.left + box.left, place_.top + box.top, place_.left + box.right,
                       place_.top + box.bottom};
    InvalidateRect(window_, &changed, FALSE);
    UpdateWindow(window_);
    return true;
}

// A picture at a new scale starts black, the ground the renderer fills each picture with, until
// the next picture is drawn on it; where its pixels cannot be had the old picture stays, at its
// own scale.
void Canvas::Follow(int32_t width, int32_t height) {
    const PictureScale scale = PictureScale::Fitting(width, height);
    bool remade = false;
    if (!(scale == picture_->Scale())) {
        try {
            *picture_ = Picture(scale);
            picture_->FillBox(0, 0, scale.GridWidth(), scale.GridHeight(), Black);
            remade = true;
        } catch (const std::bad_alloc&) {
        }
    }
    const PixelBox place = PlacePicture(width, height, picture_->Scale());
    if (!remade && place == place_) return;
    place_ = place;
    InvalidateRect(window_, nullptr, FALSE);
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
        case WM_SIZE:
            Follow(LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_GETOBJECT:
            if (static_cast<LONG>(lp) == OBJID_CLIENT)
                return AnswerGetObject(window_, wp, CanvasText());
            return DefWindowProcW(window_, message, wp, lp);
        case WM_MOUSEMOVE:
            MouseMoved();
            return 0;
        case WM_MOUSELEAVE:
            trackingMouse_ = false;
            events_.Push(CanvasEvent);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            events_.Push(CanvasEvent);
            return 0;
        case WM_XBUTTONDOWN:
            events_.Push(CanvasEvent);
            return TRUE;
        default:
            return DefWindowProcW(window_, message, wp, lp);
    }
}

// The part of the picture to be repainted, one device pixel for each of its pixels, and black
// round the picture.
void Canvas::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window_, &ps);
    const RECT picture{place_.left, place_.top, place_.right, place_.bottom};
    RECT part;
    if (IntersectRect(&part, &ps.rcPaint, &picture)) {
        // The rows of the part alone, as a DIB of its own: no question of which row a source
        // rectangle counts from.
        const int32_t width = picture_->Width(), rows = part.bottom - part.top;
        const BITMAPINFO info = TopDownBgra(width, rows);
        const Pixel* first = picture_->Data() + std::size_t(part.top - place_.top) * width;
        SetDIBitsToDevice(dc, part.left, part.top, part.right - part.left, rows,
                          part.left - place_.left, 0, 0, rows, first, &info, DIB_RGB_COLORS);
    }
    ExcludeClipRect(dc, picture.left, picture.top, picture.right, picture.bottom);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(window_, &ps);
}

// The first movement after the mouse came in is its entry: from then on Windows reports its
// exit with WM_MOUSELEAVE.
void Canvas::MouseMoved() {
    if (!trackingMouse_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
        trackingMouse_ = TrackMouseEvent(&track) != FALSE;
    }
    events_.Push(CanvasEvent);
}
