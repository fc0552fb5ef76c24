// What ycfilter knows about filters: the built-in ones, hosted in this
// process from their traits records, and their control tables, which give
// the controls ASCII aliases and one-line meanings; and how to open any
// filter, built in or a plug-in library given by path.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "frame/control_table.h"
#include "host/filter_host.h"
#include "host/in_process_filter.h"
#include "host/plugin_library.h"

namespace yc {

struct BuiltInFilter {
    std::string_view name;         // FILTER on the command line, and the library's file name
    std::string_view listed_name;  // the name the plug-in gives the host
    std::span<const pluginkit::Control> controls;
    // Whether the check boxes form one radio group (exactly one is on).
    bool radio_checks;
    // What the filter is, in the words users search editors' effect lists
    // for: "Smoothing Denoiser".
    std::string_view kind;
    // One line for editors' effect lists ("denoise", "noise reduction", "smooth").
    std::string_view summary;
    // A new instance with a state of its own.
    std::unique_ptr<InProcessFilter> (*make)();
};

// One instance of a filter: its host, and the library it came from (none for
// a built-in filter). The host goes first, sending its exit message while
// the library is still loaded.
struct LoadedFilter {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<FilterHost> host;
};

// velmar, tessolve and drovane, in that order.
std::span<const BuiltInFilter> BuiltInFilters();

// Resolves FILTER: a built-in name (velmar, tessolve, drovane) or a path to a plug-in
// library. Throws std::runtime_error naming the problem.
std::filesystem::path LocatePlugin(std::string_view filter, const std::filesystem::path& tool_directory);

// Opens FILTER with `threads` threads: a built-in name gives a new instance
// in this process; a path loads the library, as `mode` says. Throws
// std::runtime_error naming the problem.
LoadedFilter OpenFilter(std::string_view filter, const std::filesystem::path& tool_directory, int threads,
                        PluginLibrary::LoadAs mode = PluginLibrary::LoadAs::Shared);

// The row of a built-in filter's control table that describes `control` of
// the filter the host lists as `filter_name`, or nullptr. A row describes a
// control of the same kind, index and label; any other filter has none.
const pluginkit::Control* ControlRow(const std::string& filter_name, const ControlInfo& control);

// The ASCII alias of a control ("" if the filter has none for it).
std::string ControlAlias(const std::string& filter_name, const ControlInfo& control);

// The one-line meaning of a control ("" if the filter has none for it).
std::string ControlMeaning(const std::string& filter_name, const ControlInfo& control);

// Finds the control a --set key names: its UTF-8 label, its alias, or
// "track:N" / "check:N". Throws std::runtime_error for an unknown key.
const ControlInfo& FindControl(const FilterHost& host, std::string_view key);

}  // namespace yc
