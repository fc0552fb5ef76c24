// The denoiser's kernels as the checker, the benchmarks and the fuzzers see
// them: one entry per slot of tessolve::BlockKernels.
#pragma once

#include <span>

#include "kernel_check/kernel_entry.h"
#include "tessolve/block_kernels.h"

namespace kernel_check {

using BlockKernelEntry = KernelEntry<tessolve::BlockKernels>;

std::span<const BlockKernelEntry> BlockKernelEntries();

}  // namespace kernel_check
