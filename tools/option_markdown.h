// README.md's table of ycfilter's options, written from the option rows.
#pragma once

#include <string>
#include <string_view>

namespace yc {

// The README heading the option table stands under.
inline constexpr char kOptionTableHeading[] = "### ycfilter's options";

// One Markdown table row per option, in the rows' order: the option with
// its argument, its group, what it applies to and its help; a '|' inside a
// cell is escaped.
std::string MarkdownOptionTable();

// What an option applies to, in words: "every run", "a picture or video as
// OUTPUT", ...
std::string AppliesTo(unsigned needs);

// `document` with the option table written afresh.
std::string WithOptionTable(std::string_view document);

}  // namespace yc
