// The colour conversion's row loops as the checker and the benchmarks see
// them: one entry per slot of yc::ConversionRows.
#pragma once

#include <span>

#include "colour/conversion_rows.h"
#include "kernel_check/kernel_entry.h"

namespace kernel_check {

using ColourRowEntry = KernelEntry<yc::ConversionRows>;

std::span<const ColourRowEntry> ColourRowEntries();

}  // namespace kernel_check
