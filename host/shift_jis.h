#pragma once

#include <string>

namespace yc {

// Decodes a zero-terminated Shift_JIS (code page 932) label to UTF-8.
// Throws std::runtime_error if the bytes are not valid Shift_JIS.
std::string ShiftJisToUtf8(const char* text);

}  // namespace yc
