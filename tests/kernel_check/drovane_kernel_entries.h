// The opponent-colour DCT denoiser's kernels as the checker and the
// benchmarks see them: one entry per slot of drovane::BlockKernels.
#pragma once

#include <span>

#include "drovane/kernels.h"
#include "kernel_check/kernel_entry.h"

namespace kernel_check {

using DrovaneKernelEntry = KernelEntry<drovane::BlockKernels>;

std::span<const DrovaneKernelEntry> DrovaneKernelEntries();

}  // namespace kernel_check
