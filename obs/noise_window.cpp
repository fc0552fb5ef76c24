#include "obs/noise_window.h"

namespace yc::obs_filter {

bool NoiseWindow::Wants(uint64_t timestamp_ns) const {
    if (complete_) return false;
    // A timestamp that goes back (a media source that loops or restarts)
    // is measured too: the clock it counts on is a new one.
    return !last_ || timestamp_ns < *last_ || timestamp_ns - *last_ >= kMeasureEveryNs;
}

void NoiseWindow::Add(const PlaneNoise& noise, int32_t width, int32_t height, uint64_t timestamp_ns) {
    if (complete_) return;
    if (last_ && timestamp_ns < *last_) first_.reset();
    last_ = timestamp_ns;
    if (MostlyEmpty(noise, width, height)) return;
    if (!first_) first_ = timestamp_ns;
    estimates_.push_back(noise);
    complete_ = timestamp_ns - *first_ >= kMeasureSpanNs;
}

const FilterPreset* ChooseFromWindow(std::string_view filter, const NoiseWindow& window, double* sigma) {
    *sigma = RgbLevelsFromLuma(window.Combined().y);
    return ChooseAutoPreset(filter, *sigma);
}

}  // namespace yc::obs_filter
