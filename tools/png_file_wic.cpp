// Writing a picture as a PNG file on Windows, through the Windows Imaging Component: the
// system's own PNG encoder, so that the program needs no library beyond Windows' DLLs. The
// encoder writes into memory; OutputFile puts the bytes where the name says.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <wincodec.h>
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

#include "tools/output_file.h"
#include "tools/png_file.h"

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p != nullptr) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// The picture's rows as 8-bit blue, green, red, the order of WIC's 24-bit format.
std::vector<BYTE> BgrRows(const Picture& picture) {
    std::vector<BYTE> rows(size_t(picture.Width()) * size_t(picture.Height()) * 3);
    size_t i = 0;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const Pixel p = picture.At(x, y);
            rows[i++] = static_cast<BYTE>(p);
            rows[i++] = static_cast<BYTE>(p >> 8);
            rows[i++] = static_cast<BYTE>(p >> 16);
        }
    }
    return rows;
}

HRESULT EncodeInto(IStream* stream, const Picture& picture) {
    Held<IWICImagingFactory> factory;
    HRESULT r = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    Held<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(r)) r = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(r)) r = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    Held<IWICBitmapFrameEncode> frame;
    Held<IPropertyBag2> options;
    if (SUCCEEDED(r)) r = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(r)) r = frame->Initialize(options.p);
    if (SUCCEEDED(r))
        r = frame->SetSize(static_cast<UINT>(picture.Width()), static_cast<UINT>(picture.Height()));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(r)) r = frame->SetPixelFormat(&format);
    if (SUCCEEDED(r) && format != GUID_WICPixelFormat24bppBGR)
        r = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    std::vector<BYTE> rows = BgrRows(picture);
    if (SUCCEEDED(r)) {
        r = frame->WritePixels(static_cast<UINT>(picture.Height()),
                               static_cast<UINT>(picture.Width()) * 3,
                               static_cast<UINT>(rows.size()), rows.data());
    }
    if (SUCCEEDED(r)) r = frame->Commit();
    if (SUCCEEDED(r)) r = encoder->Commit();
    return r;
}

// The PNG file's bytes; false when WIC fails.
bool Encode(const Picture& picture, std::vector<uint8_t>& bytes) {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT r;
    {
        Held<IStream> stream;
        r = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (SUCCEEDED(r)) r = EncodeInto(stream.p, picture);
        HGLOBAL memory = nullptr;
        STATSTG stat{};
        if (SUCCEEDED(r)) r = GetHGlobalFromStream(stream.p, &memory);
        if (SUCCEEDED(r)) r = stream->Stat(&stat, STATFLAG_NONAME);
        const void* data = SUCCEEDED(r) ? GlobalLock(memory) : nullptr;
        if (data != nullptr) {
            const auto* first = static_cast<const uint8_t*>(data);
            bytes.assign(first, first + stat.cbSize.QuadPart);
            GlobalUnlock(memory);
        } else {
            r = E_FAIL;
        }
    }
    if (SUCCEEDED(joined)) CoUninitialize();
    return SUCCEEDED(r);
}

}  // namespace

bool WritePng(const Picture& picture, const std::string& name, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!Encode(picture, bytes)) {
        error = CannotWrite(name, "the PNG cannot be encoded");
        return false;
    }
    OutputFile out;
    if (!out.Open(name, error)) return false;
    out.Write(bytes.data(), bytes.size());
    return out.Commit(error);
}
