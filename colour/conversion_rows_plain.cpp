// The row loops as plain C++ for any processor: the yardstick of the
// variants, which must give the same results bit for bit.
#include <cstddef>
#include <cstdint>

#include "colour/conversion_rows.h"

namespace yc {
namespace {
#include "colour/conversion_rows_body.h"
}  // namespace

const ConversionRows kPlainConversionRows = kPlainRows;

}  // namespace yc
