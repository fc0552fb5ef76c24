// The row loops compiled for AVX2 (without FMA, so that every product is
// rounded before it is added, as in the baseline variant). Only run after
// a CPU check.
#include <cstddef>
#include <cstdint>

#include "tools/media/conversion_rows.h"

namespace yc {
namespace {
#include "tools/media/conversion_rows_body.h"
}  // namespace

const ConversionRows& Avx2ConversionRows() { return kRows; }

}  // namespace yc
