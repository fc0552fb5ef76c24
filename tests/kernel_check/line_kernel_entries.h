// The smoother's kernels as the checker, the benchmarks and the fuzzers see
// them: one entry per slot of velmar::LineKernels.
#pragma once

#include <span>

#include "kernel_check/kernel_entry.h"
#include "velmar/line_kernels.h"

namespace kernel_check {

using LineKernelEntry = KernelEntry<velmar::LineKernels>;

std::span<const LineKernelEntry> LineKernelEntries();

}  // namespace kernel_check
