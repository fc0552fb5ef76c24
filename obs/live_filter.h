// One instance of a built-in filter on a live source: its own host and
// state, the conversion between the frames OBS hands it and the host's
// image (rebuilt when the format, size, matrix or range changes), and the
// "auto" preset's measurement. Frames are filtered in place, in the
// callback that hands them over: no frame is held back.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <obs.h>

#include "host/filter_host.h"
#include "host/yc_image.h"
#include "obs/noise_window.h"
#include "tools/filter_catalog.h"
#include "tools/media/conversion/colour_conversion.h"

namespace yc::obs_filter {

class LiveFilter {
public:
    // `threads` of 0 takes the default for each frame size.
    explicit LiveFilter(const BuiltInFilter& filter, int threads = 0);

    const BuiltInFilter& filter() const { return filter_; }

    // The controls' values, one per row of the filter's control table in
    // its order (values outside a control's range are brought inside it).
    // With `automatic`, the preset chosen by the measured noise sets the
    // controls it names, over these values; a change from manual to
    // automatic starts a new measurement.
    void Configure(std::span<const int32_t> values, bool automatic);

    // Filters `frame` in place. Returns false, leaving the frame as it is,
    // for a format the conversion does not read. While "auto" measures, and
    // when it found the source clean, frames pass untouched.
    bool Filter(obs_source_frame& frame);

    // What "auto" has found so far, for the log and the tests.
    bool measuring() const { return automatic_ && !decided_; }
    // The preset "auto" chose: null while measuring, for a clean source or
    // without "auto".
    const FilterPreset* chosen() const { return chosen_; }
    double measured_sigma() const { return sigma_; }

    const FilterHost& host() const { return *host_; }

private:
    void ApplyControls();
    void PrepareFor(const ColourTraits& traits, int32_t width, int32_t height);

    const BuiltInFilter& filter_;
    int requested_threads_;
    std::unique_ptr<FilterHost> host_;
    std::vector<int32_t> values_;
    bool automatic_ = false;
    bool decided_ = false;
    const FilterPreset* chosen_ = nullptr;
    double sigma_ = 0;
    NoiseWindow window_;

    // The conversion of the current frame geometry and colour.
    std::unique_ptr<ColourConverter> converter_;
    ColourTraits traits_{};
    int32_t width_ = 0;
    int32_t height_ = 0;
    YcImage image_;
    std::vector<uint16_t> alpha_;
};

}  // namespace yc::obs_filter
