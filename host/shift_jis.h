// The editor's text encoding: a plug-in's name and control labels are
// Shift_JIS, and our host hands them on as UTF-8.
#pragma once

#include <string>

namespace yc {

// Decodes a zero-terminated Shift_JIS (code page 932) label to UTF-8.
// Throws std::runtime_error if the bytes are not valid Shift_JIS.
std::string ShiftJisToUtf8(const char* text);

}  // namespace yc
