/*
 * Converts plug-in labels from Shift_JIS (code page 932) to UTF-8, using the Windows conversion
 * API or iconv elsewhere.
 */
#include "host/shift_jis.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace yc {

#if defined(_WIN32)
std::string ShiftJisToUtf8(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    // MultiByteToWideChar fails on a zero length, so an empty label returns here.
    if (length == 0) return {};
    // The first call only measures; MB_ERR_INVALID_CHARS makes invalid bytes fail with 0.
    const int wide_length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (wide_length <= 0) throw std::runtime_error("label is not valid Shift_JIS");
    std::wstring wide(static_cast<size_t>(wide_length), L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, length, wide.data(), wide_length);
    const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(utf8_length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), utf8_length, nullptr, nullptr);
    return utf8;
}
#else
std::string ShiftJisToUtf8(const char* text) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no Shift_JIS converter available");
    size_t in_left = std::strlen(text);
    // One CP932 byte yields at most 3 UTF-8 bytes, so in_left * 3 is enough; the extra 1 keeps the
    // buffer non-empty for an empty label.
    std::vector<char> out(in_left * 3 + 1);
    char* in = const_cast<char*>(text);
    char* out_cursor = out.data();
    size_t out_left = out.size();
    const size_t result = iconv(converter, &in, &in_left, &out_cursor, &out_left);
    // The converter is closed before any throw, so it is released on failure too.
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) throw std::runtime_error("label is not valid Shift_JIS");
    // iconv advanced out_cursor past the written bytes, so this range is exactly the converted
    // text.
    return std::string(out.data(), out_cursor);
}
#endif

}  // namespace yc
