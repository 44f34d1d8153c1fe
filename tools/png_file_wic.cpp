// Writing a picture as a PNG file on Windows, through the Windows Imaging Component: the
// system's own PNG encoder, so that the program needs no library beyond Windows' DLLs.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <wincodec.h>
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

#include "tools/png_file.h"

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p != nullptr) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// The file names come from the command line, which Windows gives in the ANSI code page.
std::wstring Wide(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Describe(const std::string& path, HRESULT result) {
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? text : "";
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
        reason = std::string("error ") + code;
    }
    return "cannot write '" + path + "': " + reason;
}

// The picture's rows as 8-bit blue, green, red, the order WIC's 24-bit format keeps.
std::vector<BYTE> BgrRows(const Picture& picture) {
    std::vector<BYTE> rows(size_t{Picture::kWidth} * Picture::kHeight * 3);
    size_t i = 0;
    for (int32_t y = 0; y < Picture::kHeight; ++y) {
        for (int32_t x = 0; x < Picture::kWidth; ++x) {
            const Pixel p = picture.At(x, y);
            rows[i++] = static_cast<BYTE>(p);
            rows[i++] = static_cast<BYTE>(p >> 8);
            rows[i++] = static_cast<BYTE>(p >> 16);
        }
    }
    return rows;
}

HRESULT Encode(const Picture& picture, const std::wstring& file) {
    Held<IWICImagingFactory> factory;
    HRESULT r = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    Held<IWICStream> stream;
    if (SUCCEEDED(r)) r = factory->CreateStream(&stream);
    if (SUCCEEDED(r)) r = stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE);
    Held<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(r)) r = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(r)) r = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
    Held<IWICBitmapFrameEncode> frame;
    Held<IPropertyBag2> options;
    if (SUCCEEDED(r)) r = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(r)) r = frame->Initialize(options.p);
    if (SUCCEEDED(r)) r = frame->SetSize(Picture::kWidth, Picture::kHeight);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(r)) r = frame->SetPixelFormat(&format);
    if (SUCCEEDED(r) && format != GUID_WICPixelFormat24bppBGR)
        r = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    std::vector<BYTE> rows = BgrRows(picture);
    if (SUCCEEDED(r)) {
        r = frame->WritePixels(Picture::kHeight, Picture::kWidth * 3,
                               static_cast<UINT>(rows.size()), rows.data());
    }
    if (SUCCEEDED(r)) r = frame->Commit();
    if (SUCCEEDED(r)) r = encoder->Commit();
    return r;
}

}  // namespace

// Written to a temporary file in the same folder, then moved into place, so that `path` is
// never left half-written.
bool WritePng(const Picture& picture, const std::string& path, std::string& error) {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::wstring target = Wide(path);
    const std::wstring temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HRESULT r = Encode(picture, temp);
    if (SUCCEEDED(r) && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        r = HRESULT_FROM_WIN32(GetLastError());
    }
    if (FAILED(r)) {
        DeleteFileW(temp.c_str());
        error = Describe(path, r);
    }
    if (SUCCEEDED(joined)) CoUninitialize();
    return SUCCEEDED(r);
}
