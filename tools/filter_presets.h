// Named settings of the built-in filters, measured by bench/quality_bench.py:
// each preset was tuned for pictures with Gaussian noise of a given
// deviation added to R, G and B, and carries the quality it reached there
// and its time per 1080p frame. `--preset NAME` applies one before the
// --set options; `--preset auto` estimates the noise (of pictures spread
// through a seekable file, else of the first frame with content) and picks
// the preset tuned for the nearest deviation, or leaves a clean source
// untouched. A filter whose control is the noise level itself gets that
// control set from the estimate on top of the preset.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/filter_host.h"
#include "host/yc_image.h"
#include "tools/noise_estimate.h"

namespace yc {

struct PresetSetting {
    std::string_view alias;  // the control's ASCII alias (see --list)
    int32_t value;
};

struct FilterPreset {
    std::string_view filter;  // built-in name: velmar, tessolve or drovane
    std::string_view name;
    double sigma;    // 8-bit levels of the noise it was tuned for
    bool automatic;  // one of those --preset auto chooses from (one per sigma)
    std::vector<PresetSetting> settings;
    double psnr;          // dB, mean over the benchmark's pictures at `sigma`
    double noisy_psnr;    // dB, the same pictures unfiltered
    double ms_per_frame;  // one 1920x1080 frame, eight threads
    std::string_view note;
};

// Every preset, grouped by filter, lightest first.
const std::vector<FilterPreset>& AllPresets();

// The presets of the filter the host runs (none for other plug-ins).
std::vector<const FilterPreset*> PresetsFor(const FilterHost& host);

// Throws std::runtime_error for a name the filter has no preset of, with
// the names it has; an encoder's preset name (x264's ultrafast..placebo)
// is pointed to --encoder-preset.
const FilterPreset& FindPreset(const FilterHost& host, std::string_view name);

// Sets the preset's controls; the others keep their values.
void ApplyPreset(FilterHost& host, const FilterPreset& preset);

// --preset NAME: applies the named preset; for "auto" only checks that the
// filter has presets (the choice is made from the pictures later).
void CheckOrApplyPreset(FilterHost& host, std::string_view name);

// The automatic preset of `filter` tuned for the deviation nearest to
// `sigma` (8-bit levels, per RGB channel), nearness measured by ratio: the
// boundary between presets tuned for a and b is sqrt(a * b).
const FilterPreset& ChoosePreset(std::string_view filter, double sigma);

// A control that --preset auto sets from the estimated deviation itself,
// after the chosen preset: the noise level of a filter that takes one.
struct NoiseLevelControl {
    std::string_view filter;  // built-in name
    std::string_view alias;
    double units_per_level;  // the control's units per 8-bit level of noise on each of R, G and B
};

// The noise-level control of `filter`, or null for a filter without one.
const NoiseLevelControl* NoiseLevelControlOf(std::string_view filter);

// The value --preset auto gives `control` (the host's view of `level`'s
// control) for noise of `sigma` levels per RGB channel: rounded to the
// nearest unit and held within the control's range.
int32_t NoiseLevelValue(const NoiseLevelControl& level, const ControlInfo& control, double sigma);

// Below this estimated deviation (8-bit levels per RGB channel) a source
// counts as clean: every preset loses more detail than it removes noise.
inline constexpr double kCleanBelowSigma = 2.0;

// --preset auto's choice: null for a clean source, which is left untouched,
// else ChoosePreset.
const FilterPreset* ChooseAutoPreset(std::string_view filter, double sigma);

// --preset auto: estimates the noise of `first`, prints one line about it
// on standard error, applies the chosen preset, the noise level where the
// filter has that control, and then `overrides` (the --set options, which
// take precedence). Returns the preset, or null when
// the source is clean and is to pass through the filter untouched (nothing
// is applied then, not even the overrides).
const FilterPreset* ApplyAutoPreset(FilterHost& host, const YcImage& first, const std::function<void()>& overrides);
// The same from an estimate already made, on the pictures `measured_on`
// names in the line ("frame 4, the first with content", "5 of 8 pictures
// spread through in.mkv").
const FilterPreset* ApplyAutoPreset(FilterHost& host, const PlaneNoise& noise, std::string_view measured_on,
                                    const std::function<void()>& overrides);

// The lines --list prints under the controls ("" for a filter without presets).
std::string PresetListing(const FilterHost& host);

}  // namespace yc
