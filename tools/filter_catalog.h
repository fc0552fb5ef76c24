// What ycfilter knows about filters: the built-in plug-ins found beside the
// tool, and the ASCII aliases of their controls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/filter_host.h"

namespace yc {

// Resolves FILTER: a built-in name (velmar, tessolve) or a path to a plug-in
// library. Throws std::runtime_error naming the problem.
std::filesystem::path LocatePlugin(std::string_view filter, const std::filesystem::path& tool_directory);

// The ASCII alias of a control ("" if the filter has none for it).
std::string ControlAlias(const std::string& filter_name, const ControlInfo& control);

// Finds the control a --set key names: its UTF-8 label, its alias, or
// "track:N" / "check:N". Throws std::runtime_error for an unknown key.
const ControlInfo& FindControl(const FilterHost& host, std::string_view key);

}  // namespace yc
