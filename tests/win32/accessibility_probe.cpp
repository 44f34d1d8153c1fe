// accessibility_probe [ROUNDS | focus | box]
//
// What a screen reader reads of the running program, from another process, through Active
// Accessibility: for the canvas and each slider, a line "ROLE|NAME|DESCRIPTION|VALUE"; then,
// with ROUNDS, the round trip of ROUNDS requests (the object of the canvas's client area and
// its name, then the first slider's value), as "round trip median M ms, worst W ms".
// With "focus", waits up to 30 s until the window is active with the first slider focused,
// as a screen reader's focus tracking sees it, and prints "focus: slider 1". With "box", waits
// up to 30 s for the program's message box, captioned "Polyhedra", and prints its text.
// Waits up to 30 s for the window; exits 1 when it or the focus does not come, 2 on bad input.

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <oleacc.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/win32/win32_toolkit.h"

namespace {

std::string Narrow(BSTR text) {
    std::string narrow;
    for (const wchar_t* c = text; c != nullptr && *c != 0; ++c) {
        narrow += *c < 128 ? static_cast<char>(*c) : '?';
    }
    return narrow;
}

IAccessible* ClientObject(HWND window) {
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return object;
}

VARIANT Self() {
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

std::string Read(IAccessible* object,
                 HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
    BSTR text = nullptr;
    const std::string read = SUCCEEDED((object->*get)(Self(), &text)) ? Narrow(text) : "";
    SysFreeString(text);
    return read;
}

void Describe(HWND window) {
    IAccessible* object = ClientObject(window);
    if (object == nullptr) {
        std::printf("none\n");
        return;
    }
    VARIANT role;
    VariantInit(&role);
    const long roleNumber =
        SUCCEEDED(object->get_accRole(Self(), &role)) && role.vt == VT_I4 ? role.lVal : 0;
    std::printf("%ld|%s|%s|%s\n", roleNumber, Read(object, &IAccessible::get_accName).c_str(),
                Read(object, &IAccessible::get_accDescription).c_str(),
                Read(object, &IAccessible::get_accValue).c_str());
    object->Release();
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void MeasureRoundTrips(HWND canvas, HWND slider, int rounds) {
    std::vector<double> trips;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        IAccessible* object = ClientObject(i % 2 == 0 ? canvas : slider);
        if (object != nullptr) {
            Read(object, i % 2 == 0 ? &IAccessible::get_accName : &IAccessible::get_accValue);
            object->Release();
        }
        trips.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        Sleep(7);  // requests at no fixed phase to the program's loop
    }
    std::sort(trips.begin(), trips.end());
    std::printf("round trip median %.1f ms, worst %.1f ms over %d requests\n",
                trips[trips.size() / 2], trips.back(), rounds);
}

// The window that has the keyboard focus in the thread of `window`.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    return GetGUIThreadInfo(thread, &info) && info.hwndActive == window ? info.hwndFocus : nullptr;
}

int WaitForFocus(HWND window, HWND first) {
    HWND focus = nullptr;
    for (int i = 0; i < 3000 && (focus = FocusOf(window)) != first; ++i) Sleep(10);
    if (focus != first) {
        std::printf("focus: %s\n", focus == nullptr ? "none" : "not the first slider");
        return 1;
    }
    std::printf("focus: slider 1\n");
    return 0;
}

BOOL CALLBACK PrintStaticText(HWND child, LPARAM) {
    wchar_t name[32] = {}, text[1024] = {};
    GetClassNameW(child, name, 32);
    if (lstrcmpiW(name, L"Static") == 0 && GetWindowTextW(child, text, 1024) > 0)
        std::printf("%ls\n", text);
    return TRUE;
}

int ReadBox() {
    HWND box = nullptr;
    for (int i = 0; i < 300 && (box = FindWindowW(L"#32770", L"Polyhedra")) == nullptr; ++i)
        Sleep(100);
    if (box == nullptr) {
        std::fprintf(stderr, "accessibility_probe: no message box captioned Polyhedra\n");
        return 1;
    }
    EnumChildWindows(box, PrintStaticText, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "box") return ReadBox();
    const bool focus = mode == "focus";
    const int rounds = argc > 1 && !focus ? std::atoi(argv[1]) : 0;
    if (argc > 2 || rounds < 0) {
        std::fprintf(stderr, "usage: accessibility_probe [ROUNDS | focus | box]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HWND window = nullptr, canvas = nullptr;
    for (int i = 0; i < 300 && (window == nullptr || canvas == nullptr); ++i, Sleep(100)) {
        window = FindWindowW(MainWindowClass, nullptr);
        canvas = window != nullptr ? FindWindowExW(window, nullptr, CanvasClass, nullptr) : nullptr;
    }
    HWND sliders[3] = {};
    for (int n = 0; n < 3 && window != nullptr; ++n) sliders[n] = GetDlgItem(window, n + 1);
    if (canvas == nullptr || sliders[2] == nullptr) {
        std::fprintf(stderr, "accessibility_probe: no window with a canvas and three sliders\n");
        return 1;
    }
    if (focus) return WaitForFocus(window, sliders[0]);
    Describe(canvas);
    for (HWND slider : sliders) Describe(slider);
    if (rounds > 0) MeasureRoundTrips(canvas, sliders[0], rounds);
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
