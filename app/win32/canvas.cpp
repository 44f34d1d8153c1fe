#include "app/win32/canvas.h"

#include <new>

#include "app/win32/win32_toolkit.h"

namespace {

constexpr Event kCanvasEvent{Event::Kind::Control, 0};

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

// The Picture is built inside a view of the section; the DIB section maps the same memory
// from the offset of the Picture's pixels, which is a multiple of four as the DIB requires.
bool Canvas::MakePicture() {
    section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Picture),
                                  nullptr);
    if (section_ == nullptr) return false;
    view_ = MapViewOfFile(section_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Picture));
    if (view_ == nullptr) return false;
    picture_ = new (view_) Picture;
    const auto offset =
        reinterpret_cast<const char*>(picture_->Data()) - static_cast<const char*>(view_);
    const BITMAPINFO info = TopDownBgra();
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, section_,
                               static_cast<DWORD>(offset));
    if (bitmap_ == nullptr) return false;
    memoryDc_ = CreateCompatibleDC(nullptr);
    if (memoryDc_ == nullptr) return false;
    previousBitmap_ = SelectObject(memoryDc_, bitmap_);
    return true;
}

bool Canvas::MakeWindow(HWND parent, Rect where) {
    window_ =
        CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE, where.x, where.y, where.width,
                        where.height, parent, nullptr, GetModuleHandleW(nullptr), this);
    return window_ != nullptr;
}

Canvas::~Canvas() {
    if (window_ != nullptr) DestroyWindow(window_);
    if (memoryDc_ != nullptr) {
        SelectObject(memoryDc_, previousBitmap_);
        DeleteDC(memoryDc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (picture_ != nullptr) picture_->~Picture();
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (section_ != nullptr) CloseHandle(section_);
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
    // Only what changed; the window keeps the rest, and repaints all of it whenever exposed.
    const PixelBox box = picture_->Changed();
    picture_->ForgetChanges();
    if (box.Empty()) return;
    const RECT changed{box.left, box.top, box.right, box.bottom};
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

void Canvas::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window_, &ps);
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memoryDc_, r.left, r.top,
           SRCCOPY);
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
