// The opponent-colour DCT denoiser as a frei0r filter: what
// Module<DrovaneFilter> needs.
#pragma once

#include "drovane/traits.h"

namespace yc::frei0r {

struct DrovaneFilter {
    static constexpr const char* kName = "drovane";
    static constexpr const char* kExplanation =
        "Tirsel: DCT denoiser set by the noise level: shifted 8x8 block grids in an opponent-colour basis, hard "
        "threshold then Wiener shrinkage, averaged";
    using Traits = drovane::DenoiserTraits;
};

}  // namespace yc::frei0r
