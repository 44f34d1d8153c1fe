/*
 * Asks the default adapter for display modes through a Direct3D 9 object that lives only for the
 * call, undoing each step in reverse order.
 */
#include "app/win32/direct3d_check.h"

#include <d3d9.h>

#include <initializer_list>

namespace {

using CreateFunction = IDirect3D9*(WINAPI*)(UINT);

bool OffersDisplayMode(IDirect3D9& d3d) {
    // One mode in one format is enough; a zero count tries the next.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}) {
        if (d3d.GetAdapterModeCount(D3DADAPTER_DEFAULT, format) > 0) return true;
    }
    return false;
}

bool Direct3D9OffersDisplayMode() {
    const HMODULE library = LoadLibraryW(L"d3d9.dll");
    if (library == nullptr) return false;
    // Through a function pointer type without arguments, the one GCC accepts casting from.
    const auto create = reinterpret_cast<CreateFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "Direct3DCreate9")));
    // A missing export or failed creation leaves null, so the cleanup below still runs.
    IDirect3D9* d3d = create != nullptr ? create(D3D_SDK_VERSION) : nullptr;
    const bool offers = d3d != nullptr && OffersDisplayMode(*d3d);
    // Release runs code inside d3d9.dll, so it must come before FreeLibrary.
    if (d3d != nullptr) d3d->Release();
    FreeLibrary(library);
    return offers;
}

}  // namespace

bool Direct3D9Available(HINSTANCE instance) {
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       instance, nullptr);
    if (probe == nullptr) return false;
    const bool available = Direct3D9OffersDisplayMode();
    DestroyWindow(probe);
    return available;
}
