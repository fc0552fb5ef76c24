// The smoother's listed name and its controls, one row each. The descriptor,
// ycfilter's names and the manual's table are made from these rows.
#pragma once

#include <array>

#include "frame/control_table.h"
#include "velmar/diff_tables.h"

namespace velmar {

using pluginkit::Check;
using pluginkit::Track;

// The name in the host's filter list, and the information string: a string
// of its own with the same text.
inline constexpr char kListedName[] = "Ostrel";
inline constexpr char kInformation[] = "Ostrel";

// Labels in Shift_JIS, as the host displays them.
inline constexpr std::array kControls = {
    Track("\x8b\xad\x82\xb3" /* 強さ */, "strength", 100, 0, 100, "strength in percent; 0 leaves the frame unchanged"),
    Track("\xe8\x87\x92\x6c" /* 閾値 */, "threshold", 100, 1, 240,
          "threshold: differences well below it are smoothed, those above it kept as edges"),
    Track("\x89\xf1\x90\x94" /* 回数 */, "iterations", 1, 1, 10, "iterations, each a horizontal and a vertical pass"),
    Track("\x94\xcd\x88\xcd" /* 範囲 */, "radius", 3, 1, kMaxRadius, "radius of every pass: taps at −r..r"),
    Track("\x82\xda\x82\xa9\x82\xb5\x8b\xad\x82\xb3" /* ぼかし強さ */, "blur", 100, 1, 100,
          "sigma of the Gaussian over the taps, in percent of the radius"),
    Check("useExp", "use-exp", 1, "exponential weight curve exp(−d²/K²); off: rational 1/(1 + d²/K²)"),
    Check("\x8f\x43\x90\xb3"
          "PMD" /* 修正PMD */,
          "modified", 0, "guided mode: weights from a 1 4 6 4 1 pre-blurred copy of the frame"),
};

// The host's indices of the controls the code reads.
inline constexpr int32_t kStrength = pluginkit::IndexOf(kControls, "strength");
inline constexpr int32_t kThreshold = pluginkit::IndexOf(kControls, "threshold");
inline constexpr int32_t kIterations = pluginkit::IndexOf(kControls, "iterations");
inline constexpr int32_t kRadius = pluginkit::IndexOf(kControls, "radius");
inline constexpr int32_t kBlur = pluginkit::IndexOf(kControls, "blur");
inline constexpr int32_t kUseExp = pluginkit::IndexOf(kControls, "use-exp");
inline constexpr int32_t kGuided = pluginkit::IndexOf(kControls, "modified");

}  // namespace velmar
