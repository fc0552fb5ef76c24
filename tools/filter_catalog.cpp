/*
 * Holds the three built-in filters and turns a filter argument into something runnable: a built-in
 * runs in-process, and anything else is a plug-in library path that is checked and loaded. It also
 * maps a host's controls back to the built-in control tables, matching them by listed name, by
 * position among controls of the same kind, and by label. That mapping gives aliases and meanings
 * to FindControl, which resolves --set keys. Each table is checked at compile time.
 */
#include "tools/filter_catalog.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "drovane/traits.h"
#include "host/shift_jis.h"
#include "tessolve/traits.h"
#include "velmar/traits.h"

namespace yc {

namespace {

// A table's aliases are typed on command lines as --set ALIAS=VALUE: each is
// lower-case ASCII letters, digits and '-', none repeats, and none can be
// mistaken for track:N or check:N. Every meaning is one line.
constexpr bool ValidAlias(std::string_view alias) {
    // Rejecting ':' rules out track:N and check:N, and a leading '-' is refused.
    if (alias.empty() || alias.front() == '-') return false;
    for (char c : alias)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

template <size_t N>
constexpr bool ValidTable(const std::array<pluginkit::Control, N>& controls) {
    // Each row's alias is compared with every earlier row's alias, so duplicates are caught;
    // because this runs at compile time, a bad table stops the build.
    for (size_t i = 0; i < N; ++i) {
        if (!ValidAlias(controls[i].alias)) return false;
        const std::string_view meaning = controls[i].meaning;
        if (meaning.empty() || meaning.find('\n') != std::string_view::npos) return false;
        for (size_t j = 0; j < i; ++j)
            if (std::string_view(controls[j].alias) == controls[i].alias) return false;
    }
    return true;
}

static_assert(ValidTable(velmar::kControls), "velmar's control aliases and meanings");
static_assert(ValidTable(tessolve::kControls), "tessolve's control aliases and meanings");
static_assert(ValidTable(drovane::kControls), "drovane's control aliases and meanings");

template <pluginkit::PluginTraits T>
BuiltInFilter BuiltIn(std::string_view name, std::string_view kind, std::string_view summary) {
    // make builds a fresh TraitsFilter<T> on each call and hands it back as the InProcessFilter
    // base.
    return BuiltInFilter{name, T::kListedName, T::kControls, T::kRadioChecks, kind, summary, [] {
                             return std::unique_ptr<InProcessFilter>(std::make_unique<TraitsFilter<T>>());
                         }};
}

// BuiltInFilters() and every lookup by name scan in this order.
const std::array kBuiltInFilters = {
    BuiltIn<velmar::SmootherTraits>(
        "velmar", "Smoothing Denoiser",
        "Edge-preserving smoother for noise reduction: denoise flat areas, keep edges sharp"),
    BuiltIn<tessolve::DenoiserTraits>(
        "tessolve", "Block Denoiser",
        "Block-transform denoiser for noise reduction: smooth grain, keep detail and texture"),
    BuiltIn<drovane::DenoiserTraits>(
        "drovane", "Colour Block Denoiser",
        "Two-pass colour block-transform denoiser for noise reduction: one noise-level control, detail kept"),
};

#if defined(_WIN32)
// The suffix both names a built-in's library in the tool directory and marks a bare argument as a
// library path.
constexpr std::string_view kPluginSuffix = ".auf";
#else
constexpr std::string_view kPluginSuffix = ".so";
#endif

bool ParseIndex(std::string_view text, int& index) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    // Text must be consumed entirely: "2x" fails because end stops after "2", and empty text
    // fails.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

ControlInfo::Kind KindOf(const pluginkit::Control& row) {
    // Any kind other than kTrack is treated as a check.
    return row.kind == pluginkit::ControlKind::kTrack ? ControlInfo::Kind::Track : ControlInfo::Kind::Check;
}

}  // namespace

std::span<const BuiltInFilter> BuiltInFilters() { return kBuiltInFilters; }

std::filesystem::path LocatePlugin(std::string_view filter, const std::filesystem::path& tool_directory) {
    for (const BuiltInFilter& built_in : kBuiltInFilters) {
        // A built-in name never falls back to a path: if NAME plus the suffix is absent from the
        // tool directory, it throws.
        if (filter != built_in.name) continue;
        std::filesystem::path path = tool_directory / (std::string(built_in.name) + std::string(kPluginSuffix));
        if (!std::filesystem::exists(path))
            throw std::runtime_error("built-in filter '" + std::string(built_in.name) + "' is missing: expected " +
                                     path.string());
        return path;
    }
    const std::filesystem::path path(filter);
    // A name with a path separator or the plug-in suffix is taken as a path; "foo" is unknown,
    // while "foo.so" is looked up relative to the working directory.
    if (filter.find('/') == std::string_view::npos && filter.find('\\') == std::string_view::npos &&
        path.extension() != kPluginSuffix)
        throw std::runtime_error("unknown filter '" + std::string(filter) +
                                 "': expected velmar, tessolve, drovane or a path to a plug-in library");
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("plug-in library " + std::string(filter) + " does not exist");
    return path;
}

LoadedFilter OpenFilter(std::string_view filter, const std::filesystem::path& tool_directory, int threads,
                        PluginLibrary::LoadAs mode) {
    LoadedFilter loaded;
    for (const BuiltInFilter& built_in : kBuiltInFilters) {
        if (filter != built_in.name) continue;
        // Built-ins load no library, so loaded.library stays null.
        loaded.host = std::make_unique<FilterHost>(built_in.make(), threads);
        return loaded;
    }
    // The library is opened first so that its descriptor exists when the host is built;
    // LoadedFilter keeps both.
    loaded.library = std::make_unique<PluginLibrary>(LocatePlugin(filter, tool_directory), mode);
    loaded.host = std::make_unique<FilterHost>(*loaded.library->descriptor(), threads);
    return loaded;
}

const pluginkit::Control* ControlRow(const std::string& filter_name, const ControlInfo& control) {
    for (const BuiltInFilter& built_in : kBuiltInFilters) {
        // The match uses listed_name, the name the host reports, not the short command-line name.
        if (built_in.listed_name != filter_name) continue;
        int index = 0;
        for (const pluginkit::Control& row : built_in.controls) {
            // Index counts only rows of the control's kind: for rows track, check, track, the
            // second track row has index 1.
            if (KindOf(row) != control.kind) continue;
            // A library under the same name whose controls differ from the
            // table gets no names from it.
            if (index++ == control.index) return ShiftJisToUtf8(row.label) == control.label ? &row : nullptr;
        }
        // An index past the table's rows of that kind gives no row.
        return nullptr;
    }
    return nullptr;
}

std::string ControlAlias(const std::string& filter_name, const ControlInfo& control) {
    const pluginkit::Control* row = ControlRow(filter_name, control);
    // Controls without a table row get an empty alias.
    return row ? row->alias : "";
}

std::string ControlMeaning(const std::string& filter_name, const ControlInfo& control) {
    const pluginkit::Control* row = ControlRow(filter_name, control);
    return row ? row->meaning : "";
}

const ControlInfo& FindControl(const FilterHost& host, std::string_view key) {
    for (const auto& [prefix, kind] : {std::pair{std::string_view("track:"), ControlInfo::Kind::Track},
                                       std::pair{std::string_view("check:"), ControlInfo::Kind::Check}}) {
        // A track: or check: prefix decides the lookup, and a bad index throws at once instead of
        // being tried as a label or alias.
        if (key.substr(0, prefix.size()) != prefix) continue;
        int index = -1;
        if (ParseIndex(key.substr(prefix.size()), index))
            for (const ControlInfo& control : host.controls())
                if (control.kind == kind && control.index == index) return control;
        throw std::runtime_error("unknown control '" + std::string(key) + "' for " + host.name() + " (see --list)");
    }
    // The first control in host order whose label or alias equals the key wins.
    for (const ControlInfo& control : host.controls())
        if (control.label == key || ControlAlias(host.name(), control) == key) return control;
    throw std::runtime_error("unknown control '" + std::string(key) + "' for " + host.name() + " (see --list)");
}

}  // namespace yc
