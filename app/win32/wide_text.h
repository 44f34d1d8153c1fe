/*
 * Measures the converted length first, then fills a string of exactly that size.
 */
#pragma once
// UTF-8 text as Windows' wide-character functions take it.

#include <windows.h>

#include <algorithm>
#include <string>

inline std::wstring Widen(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    // For empty text the measuring call returns 0, giving an empty string.
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}
