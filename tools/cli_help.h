// ycfilter's --help, and the short usage printed when the command line
// cannot be read; the options' part of both is made from the option rows.
#pragma once

#include <string>

namespace yc {

// The whole help: synopsis, what ycfilter does, examples, the operands and
// every option this build takes, grouped, with its help wrapped to 79
// columns.
std::string HelpText();

// The synopsis and a pointer to --help, for a command line with nothing in
// it or one that cannot be read.
std::string ShortUsage();

// What a usage error says after its message: where the options are listed.
inline constexpr char kHelpPointer[] = "try ycfilter --help";

}  // namespace yc
