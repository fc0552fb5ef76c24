/*
 * Names the settings of the built-in filters and picks one, either by name or from a measured
 * noise level. Each preset belongs to a built-in name, and a host is matched to that name through
 * the listed name its traits give. Each preset sets controls by their ASCII alias through
 * FindControl. CheckOrApplyPreset handles --preset NAME as soon as the host is open; for "auto" it
 * only checks that presets exist. ApplyAutoPreset runs later on a noise estimate and applies three
 * things in order: the nearest automatic preset, then the filter's own noise-level control, then
 * the caller's overrides, so each one can overwrite what came before. PresetListing renders the
 * same table for --list.
 */
#include "tools/filter_presets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "tools/filter_catalog.h"
#include "tools/noise_estimate.h"

namespace yc {

namespace {

// Measured by `python3 bench/quality_bench.py` (docs/quality.md): the best
// setting the tuning found for each filter at each sigma (the same budget of
// evaluations as every other denoiser there), PSNR on 8-bit RGB averaged
// over five photographs, and the median time of a 1920x1080 frame as
// ycfilter runs it (decoding and conversions included) on eight cores of a
// shared machine. tessolve stays within 16 shifted grids: more darken the
// picture (bench/tessolve_shift_cast.py); its -fast variants are the same at
// 4 shifts. velmar's strong preset is the earlier grid's best, which scores
// 30.15 dB on the same pictures where the tuning's search stopped at 29.85;
// its time comes from a one-off run on a busier machine.
const std::vector<FilterPreset> kPresets = {
    // clang-format off
    {"velmar", "faint", 2.5, true, {{"strength", 100}, {"threshold", 54}, {"iterations", 1}, {"radius", 3}, {"blur", 50}, {"use-exp", 1}, {"modified", 0}}, 43.21, 40.20, 6.3, ""},
    {"velmar", "light", 5, true, {{"strength", 100}, {"threshold", 107}, {"iterations", 1}, {"radius", 3}, {"blur", 50}, {"use-exp", 1}, {"modified", 0}}, 38.73, 34.25, 6.3, ""},
    {"velmar", "moderate", 10, true, {{"strength", 100}, {"threshold", 213}, {"iterations", 1}, {"radius", 3}, {"blur", 75}, {"use-exp", 1}, {"modified", 0}}, 34.27, 28.30, 6.3, ""},
    {"velmar", "strong", 20, true, {{"strength", 100}, {"threshold", 160}, {"iterations", 1}, {"radius", 3}, {"blur", 100}, {"use-exp", 1}, {"modified", 1}}, 30.15, 22.44, 24.3, "guided"},
    {"velmar", "heavy", 30, true, {{"strength", 100}, {"threshold", 150}, {"iterations", 3}, {"radius", 5}, {"blur", 100}, {"use-exp", 1}, {"modified", 1}}, 28.75, 19.10, 20.0, "guided"},
    {"tessolve", "faint", 2.5, true, {{"n-shift", 4}, {"threshold", 600}, {"strength", 19}, {"mode", 1}, {"fht", 0}, {"dct", 1}}, 43.26, 40.20, 8.0, ""},
    {"tessolve", "light", 5, true, {{"n-shift", 8}, {"threshold", 600}, {"strength", 75}, {"mode", 1}, {"fht", 0}, {"dct", 1}}, 39.04, 34.25, 12.0, ""},
    {"tessolve", "moderate", 10, true, {{"n-shift", 12}, {"threshold", 1000}, {"strength", 520}, {"mode", 1}, {"fht", 0}, {"dct", 1}}, 34.75, 28.30, 18.0, ""},
    {"tessolve", "moderate-fast", 10, false, {{"n-shift", 4}, {"threshold", 1000}, {"strength", 520}, {"mode", 1}, {"fht", 0}, {"dct", 1}}, 34.34, 28.30, 8.0, "a third of the block transforms"},
    {"tessolve", "strong", 20, true, {{"n-shift", 16}, {"threshold", 600}, {"strength", 624}, {"mode", 0}, {"fht", 0}, {"dct", 1}}, 30.57, 22.44, 19.0, "soft thresholding"},
    {"tessolve", "strong-fast", 20, false, {{"n-shift", 4}, {"threshold", 600}, {"strength", 624}, {"mode", 0}, {"fht", 0}, {"dct", 1}}, 29.99, 22.44, 7.0, "a quarter of the block transforms"},
    {"tessolve", "heavy", 30, true, {{"n-shift", 16}, {"threshold", 1000}, {"strength", 540}, {"mode", 0}, {"fht", 0}, {"dct", 1}}, 28.12, 19.10, 19.0, "soft thresholding"},
    {"tessolve", "heavy-fast", 30, false, {{"n-shift", 4}, {"threshold", 1000}, {"strength", 540}, {"mode", 0}, {"fht", 0}, {"dct", 1}}, 27.73, 19.10, 7.0, "a quarter of the block transforms"},
    // drovane, measured by `python3 bench/drovane_presets.py` on the same
    // pictures: its sigma at the noise added is best or within 0.01 dB of
    // it, and the threshold by bench/drovane_tune.py (26..29: 28 is best
    // from sigma 5 up, 27 at 2.5); n-shift 64 gains 0.1 to 0.2 dB more for
    // three times the time a frame.
    {"drovane", "faint", 2.5, true, {{"sigma", 25}, {"n-shift", 16}, {"threshold", 27}, {"wiener", 1}}, 44.40, 40.20, 41.0, ""},
    {"drovane", "light", 5, true, {{"sigma", 50}, {"n-shift", 16}, {"threshold", 28}, {"wiener", 1}}, 40.26, 34.25, 41.0, "the defaults"},
    {"drovane", "moderate", 10, true, {{"sigma", 100}, {"n-shift", 16}, {"threshold", 28}, {"wiener", 1}}, 36.11, 28.30, 41.0, ""},
    {"drovane", "strong", 20, true, {{"sigma", 200}, {"n-shift", 16}, {"threshold", 28}, {"wiener", 1}}, 32.02, 22.44, 41.0, ""},
    {"drovane", "heavy", 30, true, {{"sigma", 300}, {"n-shift", 16}, {"threshold", 28}, {"wiener", 1}}, 29.66, 19.10, 41.0, ""},
    // clang-format on
};

// drovane's sigma is in tenths of an 8-bit level of the noise on each of R,
// G and B, the deviation the estimate reports.
constexpr std::array<NoiseLevelControl, 1> kNoiseLevelControls = {{
    {"drovane", "sigma", 10.0},
}};

// x264's preset names, which users of encoders may try here.
constexpr std::array<std::string_view, 10> kEncoderPresets = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow", "placebo"};

// Maps a host back to its built-in name by comparing the name the plug-in reports with each
// listed_name; any other plug-in gets an empty view, which callers treat as "no presets".
std::string_view BuiltInName(const FilterHost& host) {
    for (const BuiltInFilter& filter : BuiltInFilters())
        if (filter.listed_name == host.name()) return filter.name;
    return {};
}

// Starts with "auto", since --preset accepts it for every filter that has presets, e.g. "auto,
// faint, light, moderate, strong, heavy".
std::string NameList(const std::vector<const FilterPreset*>& presets) {
    std::string names = "auto";
    for (const FilterPreset* preset : presets) names += ", " + std::string(preset->name);
    return names;
}

// Formats with a fixed number of decimals, e.g. Fixed(2.5, 2) gives "2.50"; the 32-byte buffer
// holds any value these callers print.
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

const std::vector<FilterPreset>& AllPresets() { return kPresets; }

// Keeps the table's order, grouped by filter and lightest first, so listings and error messages
// show the presets from light to heavy; the empty check stops a non-built-in host from matching
// anything.
std::vector<const FilterPreset*> PresetsFor(const FilterHost& host) {
    std::vector<const FilterPreset*> presets;
    const std::string_view filter = BuiltInName(host);
    for (const FilterPreset& preset : kPresets)
        if (!filter.empty() && preset.filter == filter) presets.push_back(&preset);
    return presets;
}

// The encoder names are checked only after no preset matched, so a filter preset of the same name
// would still win; both error messages list the valid names.
const FilterPreset& FindPreset(const FilterHost& host, std::string_view name) {
    const std::vector<const FilterPreset*> presets = PresetsFor(host);
    if (presets.empty()) throw std::runtime_error("--preset: " + host.name() + " has no presets");
    for (const FilterPreset* preset : presets)
        if (preset->name == name) return *preset;
    std::string quoted(1, '\'');
    quoted.append(name).push_back('\'');
    if (std::find(kEncoderPresets.begin(), kEncoderPresets.end(), name) != kEncoderPresets.end())
        throw std::runtime_error("--preset " + quoted + " is an encoder's preset: give it as --encoder-preset " +
                                 std::string(name) + "; the presets of " + host.name() + " are " + NameList(presets));
    throw std::runtime_error("unknown preset " + quoted + " for " + host.name() + ": the presets are " +
                             NameList(presets));
}

// A control whose kind is not Track is set as a check box. FindControl throws for an alias the
// host does not know, and the settings applied before it stay in place.
void ApplyPreset(FilterHost& host, const FilterPreset& preset) {
    for (const PresetSetting& setting : preset.settings) {
        const ControlInfo& control = FindControl(host, setting.alias);
        if (control.kind == ControlInfo::Kind::Track)
            host.SetTrack(control.index, setting.value);
        else
            host.SetCheck(control.index, setting.value);
    }
}

// For "auto" the choice needs pictures, so here it only fails early for a filter without presets;
// the later ApplyAutoPreset repeats that check through BuiltInName.
void CheckOrApplyPreset(FilterHost& host, std::string_view name) {
    if (name != "auto")
        ApplyPreset(host, FindPreset(host, name));
    else if (PresetsFor(host).empty())
        throw std::runtime_error("--preset auto: " + host.name() + " has no presets");
}

// Only presets marked automatic compete, so tessolve's -fast variants are never chosen here.
const FilterPreset& ChoosePreset(std::string_view filter, double sigma) {
    const FilterPreset* best = nullptr;
    double best_distance = 0;
    for (const FilterPreset& preset : kPresets) {
        if (preset.filter != filter || !preset.automatic) continue;
        // Nearness is measured as the distance of the logarithms. For sigma 7 against velmar's
        // light (5) and moderate (10), |ln 1.4| ≈ 0.336 and |ln 0.7| ≈ 0.357, so light wins; the
        // crossover is sqrt(50) ≈ 7.07. Clamping sigma to 1e-3 keeps the logarithm finite for zero
        // or negative estimates.
        const double distance = std::abs(std::log(std::max(sigma, 1e-3) / preset.sigma));
        // The comparison is strict, so on an exact tie the earlier, lighter preset is kept.
        if (!best || distance < best_distance) {
            best = &preset;
            best_distance = distance;
        }
    }
    if (!best) throw std::runtime_error("--preset auto: " + std::string(filter) + " has no presets");
    return *best;
}

// Returns null for velmar and tessolve, whose presets are applied as they stand.
const NoiseLevelControl* NoiseLevelControlOf(std::string_view filter) {
    for (const NoiseLevelControl& level : kNoiseLevelControls)
        if (level.filter == filter) return &level;
    return nullptr;
}

// A negative sigma counts as zero. With drovane's 10 units per level, sigma 4.37 gives round(43.7)
// = 44, and the result is then held within the host's minimum..maximum for that control.
int32_t NoiseLevelValue(const NoiseLevelControl& level, const ControlInfo& control, double sigma) {
    const double units = std::round(std::max(sigma, 0.0) * level.units_per_level);
    return static_cast<int32_t>(std::clamp(units, double(control.minimum), double(control.maximum)));
}

// Sigma exactly 2.0 is not clean and goes to the nearest preset, which for every filter here is
// faint (2.5).
const FilterPreset* ChooseAutoPreset(std::string_view filter, double sigma) {
    if (sigma < kCleanBelowSigma) return nullptr;
    return &ChoosePreset(filter, sigma);
}

// The estimate is made on the whole first frame given, and the printed line names it as "the first
// frame".
const FilterPreset* ApplyAutoPreset(FilterHost& host, const YcImage& first, const std::function<void()>& overrides) {
    return ApplyAutoPreset(host, EstimateNoise(first), "the first frame", overrides);
}

const FilterPreset* ApplyAutoPreset(FilterHost& host, const PlaneNoise& noise, std::string_view measured_on,
                                    const std::function<void()>& overrides) {
    const std::string_view filter = BuiltInName(host);
    // Throws before anything is printed or applied, so a plug-in that is not built in gets only
    // the error.
    if (filter.empty()) throw std::runtime_error("--preset: " + host.name() + " has no presets");
    // Presets are tuned for noise per RGB channel, so the choice uses the value that
    // RgbLevelsFromLuma derives from the Y estimate alone; the Cb and Cr estimates are only
    // printed.
    const double sigma = RgbLevelsFromLuma(noise.y);
    const FilterPreset* preset = ChooseAutoPreset(filter, sigma);
    const std::string confidence = noise.blocks_used == 0
                                       ? "no flat block with content: low confidence"
                                       : "from the " + std::to_string(noise.blocks_used) + " flattest 8x8 blocks" +
                                             (noise.blocks_used < kConfidentBlocks ? ": low confidence" : "");
    // The filter's own noise level, where it has one, follows the estimate
    // rather than the preset's sigma.
    const NoiseLevelControl* level = preset ? NoiseLevelControlOf(filter) : nullptr;
    // The noise-level control is looked up only when a preset was chosen; a clean source never
    // touches it.
    const ControlInfo* level_control = level ? &FindControl(host, level->alias) : nullptr;
    // When both the preset and the estimate set drovane's sigma, the estimate wins because it is
    // applied after the preset. For example, "moderate" carries sigma=100, but a measured 8.3
    // levels sets sigma=83.
    const int32_t level_value = level ? NoiseLevelValue(*level, *level_control, sigma) : 0;
    std::string choice =
        preset ? "preset " + std::string(preset->name) + " (tuned for sigma " + Fixed(preset->sigma, 1) + ")"
               : "clean below sigma " + Fixed(kCleanBelowSigma, 2) + ": left untouched";
    if (level) choice += " with " + std::string(level->alias) + "=" + std::to_string(level_value);
    // The line is printed for clean sources too, so the user sees why nothing was applied. Working
    // units are divided by kWorkingPerLevel to show 8-bit levels.
    std::fprintf(stderr,
                 "ycfilter: noise of %s: Y %s, Cb %s, Cr %s working units (%s, %s, %s 8-bit levels) "
                 "%s, about sigma %s per RGB channel from Y: %s\n",
                 std::string(measured_on).c_str(), Fixed(noise.y, 1).c_str(), Fixed(noise.cb, 1).c_str(),
                 Fixed(noise.cr, 1).c_str(), Fixed(noise.y / kWorkingPerLevel, 2).c_str(),
                 Fixed(noise.cb / kWorkingPerLevel, 2).c_str(), Fixed(noise.cr / kWorkingPerLevel, 2).c_str(),
                 confidence.c_str(), Fixed(sigma, 1).c_str(), choice.c_str());
    // A clean source returns before any setting is applied, overrides included, so the filter
    // keeps its current values.
    if (!preset) return nullptr;
    ApplyPreset(host, *preset);
    if (level) host.SetTrack(level_control->index, level_value);
    // The overrides run last, so a --set option beats both the preset and the noise-level value.
    if (overrides) overrides();
    return preset;
}

std::string PresetListing(const FilterHost& host) {
    const std::vector<const FilterPreset*> presets = PresetsFor(host);
    if (presets.empty()) return {};
    std::string text =
        "\npresets (--preset NAME, then --set overrides; --preset auto picks by the measured noise, "
        "or leaves a clean source untouched):\n";
    // snprintf truncates a row longer than 511 characters instead of overflowing.
    char line[512];
    std::snprintf(line, sizeof line, "%-16s %6s %10s %10s  %s\n", "name", "sigma", "PSNR dB", "ms/frame", "settings");
    text += line;
    for (const FilterPreset* preset : presets) {
        std::string settings;
        for (const PresetSetting& setting : preset->settings) {
            if (!settings.empty()) settings += ' ';
            settings.append(setting.alias).append("=").append(std::to_string(setting.value));
        }
        // The note, when present, follows the settings after two spaces; an empty note adds
        // nothing, not even trailing spaces.
        std::snprintf(line, sizeof line, "%-16s %6s %10s %10s  %s%s%s\n", std::string(preset->name).c_str(),
                      Fixed(preset->sigma, 1).c_str(), Fixed(preset->psnr, 2).c_str(),
                      Fixed(preset->ms_per_frame, 1).c_str(), settings.c_str(), preset->note.empty() ? "" : "  ",
                      std::string(preset->note).c_str());
        text += line;
    }
    return text;
}

}  // namespace yc
