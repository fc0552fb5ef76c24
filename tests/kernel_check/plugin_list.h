// What the kernel checker and its benchmark cover, one record each: every
// plug-in (its traits, its kernel registry with the reference and the slots,
// the checker's entries) and the colour conversion's row loops. Both iterate
// these lists.
#pragma once

#include <span>

#include "colour/conversion_rows.h"
#include "drovane/kernels.h"
#include "drovane/traits.h"
#include "kernel_check/block_kernel_entries.h"
#include "kernel_check/colour_row_entries.h"
#include "kernel_check/drovane_kernel_entries.h"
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
    static constexpr const Kernels& kFullVariant = velmar::kSse2Kernels;  // ports every slot
    static constexpr const auto& kSlots = velmar::kLineKernelSlots;
    static std::span<const LineKernelEntry> Entries() { return LineKernelEntries(); }
    static Kernels Chosen() { return Traits::NewState().kernels; }  // what a new instance runs
};

struct TessolveKernelsUnderCheck {
    static constexpr const char* kName = "tessolve";
    using Traits = tessolve::DenoiserTraits;
    using Kernels = tessolve::BlockKernels;
    static const tessolve::BlockKernelRegistry& Variants() { return tessolve::BlockKernelVariants(); }
    static constexpr const Kernels& kScalar = tessolve::kScalarKernels;
    static constexpr const Kernels& kFullVariant = tessolve::kSse2Kernels;  // ports every slot
    static constexpr const auto& kSlots = tessolve::kBlockKernelSlots;
    static std::span<const BlockKernelEntry> Entries() { return BlockKernelEntries(); }
    static Kernels Chosen() { return Traits::NewState().kernels; }
};

struct DrovaneKernelsUnderCheck {
    static constexpr const char* kName = "drovane";
    using Traits = drovane::DenoiserTraits;
    using Kernels = drovane::BlockKernels;
    static const drovane::BlockKernelRegistry& Variants() { return drovane::BlockKernelVariants(); }
    static constexpr const Kernels& kScalar = drovane::kScalarKernels;
    static constexpr const Kernels& kFullVariant = drovane::kSse2Kernels;  // ports every slot
    static constexpr const auto& kSlots = drovane::kBlockKernelSlots;
    static std::span<const DrovaneKernelEntry> Entries() { return DrovaneKernelEntries(); }
    static Kernels Chosen() { return Traits::NewState().kernels; }
};

struct ColourRowsUnderCheck {
    static constexpr const char* kName = "colour";
    using Kernels = yc::ConversionRows;
    static const yc::ConversionRowRegistry& Variants() { return yc::ConversionRowVariants(); }
    static constexpr const Kernels& kScalar = yc::kPlainConversionRows;
    static constexpr const Kernels& kFullVariant = yc::kAvx2ConversionRows;  // ports the most slots
    static constexpr const auto& kSlots = yc::kConversionRowSlots;
    static std::span<const ColourRowEntry> Entries() { return ColourRowEntries(); }
    static Kernels Chosen() { return yc::FastestConversionRows(); }  // what a converter runs
};

// Calls `visit` with each plug-in's record, in the list's order.
template <typename Visit>
void ForEachPlugin(Visit&& visit) {
    visit(VelmarKernelsUnderCheck{});
    visit(TessolveKernelsUnderCheck{});
}

// Every family of kernels with variants: the plug-ins', then the colour rows.
// drovane's kernels are checked and timed here; it joins ForEachPlugin once
// the hosts' contract rows list it.
template <typename Visit>
void ForEachKernelFamily(Visit&& visit) {
    ForEachPlugin(visit);
    visit(DrovaneKernelsUnderCheck{});
    visit(ColourRowsUnderCheck{});
}

}  // namespace kernel_check
