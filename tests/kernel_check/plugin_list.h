// The plug-ins the kernel checker and its benchmark cover, one record each:
// its traits, its kernel registry with the reference and the slots, and the
// checker's entries. Both iterate this one list.
#pragma once

#include <span>

#include "kernel_check/block_kernel_entries.h"
#include "kernel_check/line_kernel_entries.h"
#include "tessolve/block_kernels.h"
#include "tessolve/traits.h"
#include "velmar/line_kernels.h"
#include "velmar/traits.h"

namespace kernel_check {

struct VelmarKernelsUnderCheck {
    static constexpr const char* kName = "velmar";
    using Traits = velmar::SmootherTraits;
    using Kernels = velmar::LineKernels;
    static const velmar::LineKernelRegistry& Variants() { return velmar::LineKernelVariants(); }
    static constexpr const Kernels& kScalar = velmar::kScalarKernels;
    static constexpr const Kernels& kSse2 = velmar::kSse2Kernels;
    static constexpr const auto& kSlots = velmar::kLineKernelSlots;
    static std::span<const LineKernelEntry> Entries() { return LineKernelEntries(); }
};

struct TessolveKernelsUnderCheck {
    static constexpr const char* kName = "tessolve";
    using Traits = tessolve::DenoiserTraits;
    using Kernels = tessolve::BlockKernels;
    static const tessolve::BlockKernelRegistry& Variants() { return tessolve::BlockKernelVariants(); }
    static constexpr const Kernels& kScalar = tessolve::kScalarKernels;
    static constexpr const Kernels& kSse2 = tessolve::kSse2Kernels;
    static constexpr const auto& kSlots = tessolve::kBlockKernelSlots;
    static std::span<const BlockKernelEntry> Entries() { return BlockKernelEntries(); }
};

// Calls `visit` with each plug-in's record, in the list's order.
template <typename Visit>
void ForEachPlugin(Visit&& visit) {
    visit(VelmarKernelsUnderCheck{});
    visit(TessolveKernelsUnderCheck{});
}

}  // namespace kernel_check
