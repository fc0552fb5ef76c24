// How a frei0r host's parameters map onto a filter's controls: one parameter
// per control row, in the rows' order. A track bar is a double in 0..1
// spread evenly over its integer range; a check box is a bool (on from 0.5).
// Used by the modules, by README.md's tables and by the tests alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "frame/control_table.h"

namespace yc::frei0r {

inline bool IsTrack(const pluginkit::Control& control) { return control.kind == pluginkit::ControlKind::kTrack; }

// The control value a host's double selects: min + round(d * (max - min))
// with d clamped to 0..1 for a track bar, on from 0.5 for a check box. NaN
// selects the control's default.
inline int32_t ValueOf(const pluginkit::Control& control, double d) {
    if (std::isnan(d)) return control.default_value;
    if (!IsTrack(control)) return d >= 0.5 ? 1 : 0;
    const double span = static_cast<double>(control.maximum) - static_cast<double>(control.minimum);
    return control.minimum + static_cast<int32_t>(std::round(std::clamp(d, 0.0, 1.0) * span));
}

// The double that stands for `value`: (value - min) / (max - min), the
// middle of the doubles that select it (0 or 1 for a check box). ValueOf
// gives `value` back from it; f0r_get_param_value reports it.
inline double DoubleOf(const pluginkit::Control& control, int32_t value) {
    if (!IsTrack(control)) return value != 0 ? 1.0 : 0.0;
    if (control.maximum == control.minimum) return 0.0;
    return static_cast<double>(value - control.minimum) /
           (static_cast<double>(control.maximum) - static_cast<double>(control.minimum));
}

// The parameter's explanation: the control's meaning and how the host's
// value reaches it.
inline std::string Explanation(const pluginkit::Control& control) {
    std::string text = control.meaning;
    if (IsTrack(control)) {
        text += " [" + std::to_string(control.minimum) + ".." + std::to_string(control.maximum) +
                " as 0..1: value = min + round(d * " + std::to_string(control.maximum - control.minimum) +
                "); default " + std::to_string(control.default_value) + "]";
    } else {
        text += std::string(" [on from 0.5; default ") + (control.default_value ? "on" : "off") + "]";
    }
    return text;
}

}  // namespace yc::frei0r
