// The "auto" preset of a live source: the noise is measured on pictures
// spread over the first seconds with content, and the preset is chosen from
// their combined estimate as ycfilter's --preset auto chooses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/filter_presets.h"
#include "tools/noise_estimate.h"

namespace yc::obs_filter {

// How long a live source is watched before the choice, and how often a
// picture is measured meanwhile (each measurement costs about one
// conversion of the picture).
inline constexpr uint64_t kMeasureSpanNs = 3'000'000'000;
inline constexpr uint64_t kMeasureEveryNs = 250'000'000;

class NoiseWindow {
public:
    // Whether the picture shown at `timestamp_ns` is to be measured.
    bool Wants(uint64_t timestamp_ns) const;
    // Adds a measured picture; pictures that are mostly empty (black,
    // a flat title card) do not count and do not start the span.
    void Add(const PlaneNoise& noise, int32_t width, int32_t height, uint64_t timestamp_ns);
    // The span has been measured.
    bool Complete() const { return complete_; }
    PlaneNoise Combined() const { return CombineEstimates(estimates_); }
    int measured() const { return static_cast<int>(estimates_.size()); }

private:
    std::vector<PlaneNoise> estimates_;
    std::optional<uint64_t> first_;
    std::optional<uint64_t> last_;
    bool complete_ = false;
};

// The outcome of a completed window: the preset to run, or null for a
// clean source that is left untouched; `sigma` receives the estimate in
// 8-bit levels per RGB channel.
const FilterPreset* ChooseFromWindow(std::string_view filter, const NoiseWindow& window, double* sigma);

}  // namespace yc::obs_filter
