// The 64 DCT coefficients of one 8x8 block of one plane. The forward
// transform leaves them transposed (element 8 * u + v is vertical frequency
// v, horizontal frequency u); only the inverse reads them back, and the DC
// coefficient is element 0 either way.
#pragma once

namespace drovane {

struct alignas(16) CoefficientBlock {
    float v[64];
};

static_assert(sizeof(CoefficientBlock) == 256, "64 packed floats");

}  // namespace drovane
