// The row loops for any x86-64 (or other) processor: plain C++, which the
// compiler vectorises with the baseline instruction set.
#include <cstddef>
#include <cstdint>

#include "tools/media/conversion_rows.h"

namespace yc {
namespace {
#include "tools/media/conversion_rows_body.h"
}  // namespace

const ConversionRows& BaselineConversionRows() { return kRows; }

}  // namespace yc
