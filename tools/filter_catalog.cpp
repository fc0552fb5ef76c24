#include "tools/filter_catalog.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace yc {

namespace {

struct AliasEntry {
    std::string_view filter;  // the filter's listed name
    ControlInfo::Kind kind;
    int index;
    std::string_view alias;
};

constexpr std::array kAliases = {
    AliasEntry{"Ostrel", ControlInfo::Kind::Track, 0, "strength"},
    AliasEntry{"Ostrel", ControlInfo::Kind::Track, 1, "threshold"},
    AliasEntry{"Ostrel", ControlInfo::Kind::Track, 2, "iterations"},
    AliasEntry{"Ostrel", ControlInfo::Kind::Track, 3, "radius"},
    AliasEntry{"Ostrel", ControlInfo::Kind::Track, 4, "blur"},
    AliasEntry{"Ostrel", ControlInfo::Kind::Check, 0, "use-exp"},
    AliasEntry{"Ostrel", ControlInfo::Kind::Check, 1, "modified"},
    AliasEntry{"Quadrix", ControlInfo::Kind::Track, 0, "n-shift"},
    AliasEntry{"Quadrix", ControlInfo::Kind::Track, 1, "threshold"},
    AliasEntry{"Quadrix", ControlInfo::Kind::Track, 2, "strength"},
    AliasEntry{"Quadrix", ControlInfo::Kind::Track, 3, "mode"},
    AliasEntry{"Quadrix", ControlInfo::Kind::Check, 0, "fht"},
    AliasEntry{"Quadrix", ControlInfo::Kind::Check, 1, "dct"},
};

constexpr std::array<std::string_view, 2> kBuiltInFilters = {"velmar", "tessolve"};

#if defined(_WIN32)
constexpr std::string_view kPluginSuffix = ".auf";
#else
constexpr std::string_view kPluginSuffix = ".so";
#endif

bool ParseIndex(std::string_view text, int& index) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::filesystem::path LocatePlugin(std::string_view filter, const std::filesystem::path& tool_directory) {
    for (std::string_view name : kBuiltInFilters) {
        if (filter != name) continue;
        std::filesystem::path path = tool_directory / (std::string(name) + std::string(kPluginSuffix));
        if (!std::filesystem::exists(path))
            throw std::runtime_error("built-in filter '" + std::string(name) + "' is missing: expected " +
                                     path.string());
        return path;
    }
    const std::filesystem::path path(filter);
    if (filter.find('/') == std::string_view::npos && filter.find('\\') == std::string_view::npos &&
        path.extension() != kPluginSuffix)
        throw std::runtime_error("unknown filter '" + std::string(filter) +
                                 "': expected velmar, tessolve or a path to a plug-in library");
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("plug-in library " + std::string(filter) + " does not exist");
    return path;
}

std::string ControlAlias(const std::string& filter_name, const ControlInfo& control) {
    for (const AliasEntry& entry : kAliases)
        if (entry.filter == filter_name && entry.kind == control.kind && entry.index == control.index)
            return std::string(entry.alias);
    return {};
}

const ControlInfo& FindControl(const FilterHost& host, std::string_view key) {
    for (const auto& [prefix, kind] : {std::pair{std::string_view("track:"), ControlInfo::Kind::Track},
                                       std::pair{std::string_view("check:"), ControlInfo::Kind::Check}}) {
        if (key.substr(0, prefix.size()) != prefix) continue;
        int index = -1;
        if (ParseIndex(key.substr(prefix.size()), index))
            for (const ControlInfo& control : host.controls())
                if (control.kind == kind && control.index == index) return control;
        throw std::runtime_error("unknown control '" + std::string(key) + "' for " + host.name() +
                                 " (see --list)");
    }
    for (const ControlInfo& control : host.controls())
        if (control.label == key || ControlAlias(host.name(), control) == key) return control;
    throw std::runtime_error("unknown control '" + std::string(key) + "' for " + host.name() + " (see --list)");
}

}  // namespace yc
