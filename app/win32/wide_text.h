/*
 * Each conversion asks the system for the length first, then fills a string of that size; a failed
 * measurement gives an empty string.
 */
#pragma once
// UTF-8 text as Windows' wide-character functions take it, and back.

#include <windows.h>

#include <algorithm>
#include <string>

inline std::wstring Widen(const std::string& text) {
    const int size = static_cast<int>(text.size());
    // The size is passed explicitly, so no terminating null is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

inline std::string Narrow(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // At least one character, so that pop_back has something to remove when measuring fails.
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();  // the terminating null
    return text;
}
