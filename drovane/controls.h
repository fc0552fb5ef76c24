// The denoiser's listed name and its controls, one row each. The descriptor,
// ycfilter's names and the manual's table are made from these rows.
#pragma once

#include <array>

#include "frame/control_table.h"

namespace drovane {

using pluginkit::Check;
using pluginkit::Track;

// The name in the host's filter list; the information string says the same.
inline constexpr char kListedName[] = "Tirsel";

// Labels in Shift_JIS, as the host displays them.
inline constexpr std::array kControls = {
    Track("\x83\x6d\x83\x43\x83\x59" /* ノイズ */, "sigma", 50, 0, 500,
          "noise level: standard deviation of the noise on R, G and B in tenths of an 8-bit level; 0 leaves the "
          "frame unchanged"),
    Track("\x82\xb8\x82\xe7\x82\xb5\x90\x94" /* ずらし数 */, "n-shift", 16, 1, 64,
          "number of shifted 8×8 block grids averaged; more is smoother and slower"),
    Track("\xe8\x87\x92\x6c" /* 閾値 */, "threshold", 28, 10, 60,
          "hard threshold of the first pass in tenths of sigma: smaller DCT coefficients become 0"),
    Check("\x83\x45\x83\x42\x81\x5b\x83\x69\x81\x5b" /* ウィーナー */, "wiener", 1,
          "second pass: Wiener shrinkage of every coefficient with the first pass as its guide"),
};

// The host's indices of the controls the code reads.
inline constexpr int32_t kSigma = pluginkit::IndexOf(kControls, "sigma");
inline constexpr int32_t kShifts = pluginkit::IndexOf(kControls, "n-shift");
inline constexpr int32_t kThreshold = pluginkit::IndexOf(kControls, "threshold");
inline constexpr int32_t kWiener = pluginkit::IndexOf(kControls, "wiener");

}  // namespace drovane
