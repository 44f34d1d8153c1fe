#pragma once
// What a canvas window shows, read back from the screen through GDI, and how it differs from
// a picture: for the backend's tests and the toolkit contract's.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/picture.h"

// What the canvas window shows, read back from the screen: its client area's pixels, row by row.
struct Screen {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};
inline Screen Shown(HWND canvas) {
    RECT client;
    GetClientRect(canvas, &client);
    Screen shown{client.right, client.bottom, {}};
    const int32_t w = shown.width, h = shown.height;
    shown.pixels.resize(static_cast<size_t>(w) * h);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(info.bmiHeader), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC dc = GetDC(canvas);
    const HDC memory = CreateCompatibleDC(dc);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    GdiFlush();
    std::memcpy(shown.pixels.data(), bits, shown.pixels.size() * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(canvas, dc);
    for (uint32_t& p : shown.pixels) p |= 0xFF000000u;
    return shown;
}

// The pixels of `shown` that differ from `picture` laid at `place`, black round it.
inline size_t Differing(const Screen& shown, const Picture& picture, const PixelBox& place) {
    size_t differing = 0;
    for (int32_t y = 0; y < shown.height; ++y) {
        for (int32_t x = 0; x < shown.width; ++x) {
            const bool inside =
                x >= place.left && x < place.right && y >= place.top && y < place.bottom;
            differing += shown.At(x, y) !=
                         (inside ? picture.At(x - place.left, y - place.top) : ToPixel(Black));
        }
    }
    return differing;
}
