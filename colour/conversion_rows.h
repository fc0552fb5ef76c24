// The per-row loops of the colour conversion (ycfilter's picture converter
// and the frei0r modules' RGBA converter), one record per instruction set on
// the kernel registry. Every loop computes each element with the same
// sequence of IEEE double operations whatever the variant, so all variants
// give identical results; the variants differ only in how many elements
// they handle per instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "colour/chroma_resampler.h"
#include "colour/colour_matrix.h"
#include "frame/host_contract.h"
#include "frame/kernel_variant.h"

namespace yc {

struct ConversionRows {
    // Thomas algorithm on `length` rows of `lanes` independent systems that
    // share their coefficients; row i is data[i * stride .. i * stride + lanes).
    void (*solve)(double* data, ptrdiff_t stride, int lanes, int length, const double* lower, const double* pivot,
                  const double* upper_prime);
    // Linear interpolation of `lanes` interleaved lines (element i of lane r
    // at lanes_data[i * lanes + r]) onto `full_length` samples per lane;
    // lane r goes to out[r * out_stride ..]. weight1 is 1 - weight0.
    // Rows of codes looked up in `values` and interleaved for the solve:
    // out[i * lanes + r] = values[codes[r][i]] for i < length, r < lanes.
    void (*lanes_of_codes)(const uint16_t* const* codes, const double* values, int lanes, int length, double* out);
    void (*interpolate_lanes)(const double* lanes_data, int lanes, int full_length, const int* left,
                              const double* weight0, const double* weight1, double* out, ptrdiff_t out_stride);
    // Cb and Cr of out[x]: the nearest host samples to a[k][x] if w0 is 1,
    // else to w0 * a[k][x] + w1 * b[k][x] (k = 0 for Cb, 1 for Cr).
    void (*chroma_to_host)(const double* const* a, const double* const* b, double w0, double w1, PixelYC* out, int n);
    // out[x] = 0 + sum over t of weights[t] * rows[t][x * step], for up to
    // kMaxTentTaps taps.
    void (*tent_rows)(const int16_t* const* rows, const double* weights, int taps, ptrdiff_t step, double* out, int n);
    // out[x] = in[x * step] as double.
    void (*widen)(const int16_t* in, ptrdiff_t step, double* out, int n);
    // out[i] = 0 + sum over the taps of output i of weight * in[index]; the
    // taps of output i are taps[starts[i] .. starts[i + 1]), and follow
    // `pattern` where it says so. `in` has in_length samples.
    void (*tent_line)(const double* in, int in_length, const ChromaTap* taps, const size_t* starts,
                      const TentPattern& pattern, int n, double* out);
    // out[x] = code nearest to offset + v[x] * scale, clamped to 0..max.
    void (*to_codes)(const double* v, double offset, double scale, double max, uint16_t* out, int n);
    // Normalised R, G, B (0..1) to host samples.
    void (*rgb_to_host)(const double* r, const double* g, const double* b, const RgbMatrix& matrix, PixelYC* out,
                        int n);
    // Host samples to RGB codes of 0..max[c].
    void (*host_to_rgb)(const PixelYC* in, const RgbMatrix& matrix, const double* max, uint16_t* r, uint16_t* g,
                        uint16_t* b, int n);
};

// Every slot of ConversionRows, so that the registry can fill slots a
// variant leaves null from the reference.
inline constexpr auto kConversionRowSlots =
    std::tuple{&ConversionRows::solve,          &ConversionRows::lanes_of_codes, &ConversionRows::interpolate_lanes,
               &ConversionRows::chroma_to_host, &ConversionRows::tent_rows,      &ConversionRows::widen,
               &ConversionRows::tent_line,      &ConversionRows::to_codes,       &ConversionRows::rgb_to_host,
               &ConversionRows::host_to_rgb};

// The plain loops for any processor, the yardstick of the others; the SSE2,
// AVX2 and AVX-512 loops run only where the processor has those instruction
// sets. The AVX-512 record has its own copy of the AVX2 loops for what it
// does not port.
extern const ConversionRows kPlainConversionRows;
extern const ConversionRows kSse2ConversionRows;
extern const ConversionRows kAvx2ConversionRows;
extern const ConversionRows kAvx512ConversionRows;

using ConversionRowRegistry = pluginkit::KernelRegistry<ConversionRows, decltype(kConversionRowSlots)>;

// Every registered variant, the plain loops first.
const ConversionRowRegistry& ConversionRowVariants();
// The fastest variant this processor runs, chosen once, on first use.
const ConversionRows& FastestConversionRows();

}  // namespace yc
