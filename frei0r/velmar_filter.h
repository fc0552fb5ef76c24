// The smoother as a frei0r filter: what Module<VelmarFilter> needs.
#pragma once

#include "velmar/traits.h"

namespace yc::frei0r {

struct VelmarFilter {
    static constexpr const char* kName = "velmar";
    static constexpr const char* kExplanation =
        "Ostrel: edge-preserving smoother (anisotropic diffusion): differences below the threshold are smoothed, "
        "edges above it kept";
    using Traits = velmar::SmootherTraits;
};

}  // namespace yc::frei0r
