// The rule for check boxes that form one radio group: exactly one is on.
// Turning a box on turns every other one off; turning off the box that is on
// turns the next one on (wrapping round); turning off a box that is already
// off changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pluginkit {

// Sets box `index` of `count` boxes to `value` (0 or 1) under the rule.
// Returns whether any box changed.
inline bool SetRadioCheck(int32_t* checks, size_t count, size_t index, int32_t value) {
    if (value == 0 && checks[index] == 0) return false;
    const size_t on = value != 0 ? index : (index + 1) % count;
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        const int32_t wanted = i == on ? 1 : 0;
        changed |= checks[i] != wanted;
        checks[i] = wanted;
    }
    return changed;
}

}  // namespace pluginkit
