// The row loops with AVX2 (conversion_rows_avx2_body.h), everything else
// the plain loops compiled for AVX2. Only run after a CPU check.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/conversion_rows.h"

namespace yc {
namespace {
#include "colour/conversion_rows_body.h"
// The AVX2 loops call the plain ones for their ends.
#include "colour/conversion_rows_avx2_body.h"

constexpr ConversionRows Avx2Rows() {
    ConversionRows rows = kPlainRows;
    rows.solve = SolveAvx2;
    rows.interpolate_lanes = InterpolateLanesAvx2;
    rows.tent_rows = TentRowsAvx2;
    rows.tent_line = TentLineAvx2;
    rows.chroma_to_host = ChromaToHostAvx2;
    rows.to_codes = ToCodesAvx2;
    rows.rgb_to_host = RgbToHostAvx2;
    rows.host_to_rgb = HostToRgbAvx2;
    return rows;
}
constexpr ConversionRows kAvx2Rows = Avx2Rows();

}  // namespace

const ConversionRows kAvx2ConversionRows = kAvx2Rows;

}  // namespace yc
