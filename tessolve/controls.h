// The denoiser's listed name and its controls, one row each. The descriptor,
// ycfilter's names and the manual's table are made from these rows.
#pragma once

#include <array>

#include "frame/control_table.h"

namespace tessolve {

using pluginkit::Check;
using pluginkit::Track;

// The name in the host's filter list; the information string says the same.
inline constexpr char kListedName[] = "Quadrix";

inline constexpr std::array kControls = {
    Track("n_shift", "n-shift", 4, 1, 64, "number of shifted 8×8 block grids averaged; more is smoother and slower"),
    Track("threshold", "threshold", 200, 0, 1500,
          "keep level: coefficients at or above it pass unchanged (mode 1: c² ≥ 100·threshold; mode 0: |c| ≥ "
          "threshold); 0 switches the keep rule off"),
    Track("strength", "strength", 50, 0, 1500,
          "how hard smaller coefficients are pulled toward zero (mode 1: λ² = 100·strength; mode 0: λ = strength); "
          "0 leaves every coefficient as it is"),
    Track("mode", "mode", 1, 0, 1, "shrink rule: 1 non-negative garrote (c − λ²/c), 0 soft thresholding (c ∓ λ)"),
    // Shown as one radio group: exactly one of the two is on.
    Check("FHT", "fht", 1, "transform each block with the integer 8×8 Walsh–Hadamard transform"),
    Check("DCT", "dct", 0, "transform with the single-precision 8×8 DCT pair instead"),
};

// The host's indices of the controls the code reads.
inline constexpr int32_t kShifts = pluginkit::IndexOf(kControls, "n-shift");
inline constexpr int32_t kThreshold = pluginkit::IndexOf(kControls, "threshold");
inline constexpr int32_t kStrength = pluginkit::IndexOf(kControls, "strength");
inline constexpr int32_t kMode = pluginkit::IndexOf(kControls, "mode");
inline constexpr int32_t kUseWht = pluginkit::IndexOf(kControls, "fht");
inline constexpr int32_t kUseDct = pluginkit::IndexOf(kControls, "dct");

}  // namespace tessolve
