// The denoiser as a frei0r filter: what Module<TessolveFilter> needs.
#pragma once

#include "tessolve/traits.h"

namespace yc::frei0r {

struct TessolveFilter {
    static constexpr const char* kName = "tessolve";
    static constexpr const char* kExplanation =
        "Quadrix: block-transform denoiser: shifted 8x8 block grids (Walsh-Hadamard or DCT) with small coefficients "
        "shrunk, averaged";
    using Traits = tessolve::DenoiserTraits;
};

}  // namespace yc::frei0r
