// Small coefficient or sample blocks for the transform tests.
#pragma once

#include <cstdint>

#include "tessolve/block.h"

namespace tessolve::testing {

inline Block8x8 Filled(int32_t value) {
    Block8x8 b;
    for (int32_t& v : b.v) v = value;
    return b;
}

// All zero but `value` at row r, column c.
inline Block8x8 Impulse(int r, int c, int32_t value) {
    Block8x8 b = Filled(0);
    b.v[8 * r + c] = value;
    return b;
}

}  // namespace tessolve::testing
