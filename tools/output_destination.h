// Where OUTPUT may go, checked before anything is read or written: never
// onto INPUT itself, whatever name reaches it (./in.mkv, a hard link, a
// standard stream redirected from or to it), and never binary data onto a
// terminal. Both would destroy something the user cannot get back: the
// source file, or the state of the terminal.
#pragma once

#include <string>

namespace yc {

// Throws std::runtime_error naming the problem when OUTPUT is the same file
// as INPUT, or when OUTPUT is standard output and that is a terminal
// (`what` names the data refused there, e.g. "raw frames"). "-" stands for
// the standard stream on either side.
void CheckOutputDestination(const std::string& input, const std::string& output, const std::string& what);

}  // namespace yc
