// One 8x8 plane of a block: samples before the forward transform,
// coefficients after it. Element 8 * r + c is row r, column c.
#pragma once

#include <cstdint>

namespace tessolve {

struct alignas(16) Block8x8 {
    int32_t v[64];
};

static_assert(sizeof(Block8x8) == 256, "64 packed int32 values");

}  // namespace tessolve
