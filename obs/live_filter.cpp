/*
 * Drives one live filter instance. Configure stores clamped control values and pushes them to the
 * FilterHost. PrepareFor rebuilds the ColourConverter and working image when the frame's traits or
 * size change. Filter either feeds converted pictures to the NoiseWindow while auto measures, or
 * converts, processes and converts back into the frame's own planes. ApplyControls lays the chosen
 * preset over the manual values each time it runs.
 */
#include "obs/live_filter.h"

#include <algorithm>

#include "host/filter_threads.h"
#include "obs/frame_format.h"

namespace yc::obs_filter {

namespace {

bool SameTraits(const ColourTraits& a, const ColourTraits& b) {
    return a.format == b.format && a.matrix == b.matrix && a.full_range == b.full_range && a.siting == b.siting;
}

}  // namespace

LiveFilter::LiveFilter(const BuiltInFilter& filter, int threads)
    : filter_(filter),
      requested_threads_(threads),
      host_(std::make_unique<FilterHost>(filter.make(), threads > 0 ? threads : 1)) {
    for (const pluginkit::Control& row : filter_.controls) values_.push_back(row.default_value);
}

void LiveFilter::Configure(std::span<const int32_t> values, bool automatic) {
    // Extra values are ignored and rows without a value keep their previous one; example: a
    // control ranged 0 to 100 given 150 stores 100.
    const size_t count = std::min(values.size(), values_.size());
    for (size_t i = 0; i < count; ++i) {
        const pluginkit::Control& row = filter_.controls[i];
        values_[i] = std::clamp(values[i], row.minimum, row.maximum);
    }
    // Only the change from manual to automatic restarts the measurement, so repeated updates while
    // auto stays on keep the window running.
    if (automatic && !automatic_) {
        window_ = NoiseWindow{};
        decided_ = false;
        chosen_ = nullptr;
        sigma_ = 0;
    }
    automatic_ = automatic;
    ApplyControls();
}

void LiveFilter::ApplyControls() {
    int track = 0;
    int check = 0;
    // Check boxes of a radio group are set on-first, so that turning the
    // others off afterwards does not move the choice.
    std::vector<std::pair<int, int32_t>> checks;
    for (size_t i = 0; i < values_.size(); ++i) {
        if (filter_.controls[i].kind == pluginkit::ControlKind::kTrack)
            host_->SetTrack(track++, values_[i]);
        else
            checks.emplace_back(check++, values_[i]);
    }
    // Stable descending sort by value: checks 0, 1, 0 are set as index 1 first, then 0 and 2 in
    // their original order.
    std::stable_sort(checks.begin(), checks.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [index, value] : checks) host_->SetCheck(index, value);
    if (automatic_ && chosen_) ApplyPreset(*host_, *chosen_);
}

void LiveFilter::PrepareFor(const ColourTraits& traits, int32_t width, int32_t height) {
    if (converter_ && SameTraits(traits, traits_) && width == width_ && height == height_) return;
    const int threads = requested_threads_ > 0 ? requested_threads_ : DefaultFilterThreads(width, height);
    converter_ = std::make_unique<ColourConverter>(traits, width, height, threads);
    host_->SetThreadCount(threads);
    traits_ = traits;
    width_ = width;
    height_ = height;
    image_ = YcImage(width, height, DefaultPitch(width));
}

bool LiveFilter::Filter(obs_source_frame& frame) {
    const std::optional<ColourTraits> traits = TraitsOf(frame);
    if (!traits) return false;
    const auto width = static_cast<int32_t>(frame.width);
    const auto height = static_cast<int32_t>(frame.height);
    PrepareFor(*traits, width, height);
    AVFrame view = ViewOf(frame, traits->format);
    std::vector<uint16_t>* alpha = converter_->has_alpha() ? &alpha_ : nullptr;

    if (measuring()) {
        if (!window_.Wants(frame.timestamp)) return true;
        converter_->ToHost(view, image_);
        window_.Add(EstimateNoise(image_), width, height, frame.timestamp);
        if (!window_.Complete()) return true;
        decided_ = true;
        chosen_ = ChooseFromWindow(filter_.name, window_, &sigma_);
        ApplyControls();
        return true;
    }
    if (automatic_ && !chosen_) return true;  // measured clean: left untouched

    converter_->ToHost(view, image_, alpha);
    host_->ProcessFrame(image_);
    converter_->FromHost(image_, view, alpha);
    return true;
}

}  // namespace yc::obs_filter
