// Scalar building blocks shared by every kernel variant: the line model at
// the ends of a row, table look-up with its clamp, and the saturating store.
//
// Everything here has internal linkage on purpose: each kernel variant is
// compiled with its own instruction set, and a shared inline function must
// not be merged across them (the linker could otherwise keep an AVX2 copy
// for the baseline code).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "velmar/diff_tables.h"
#include "velmar/line_kernels.h"

namespace velmar {
namespace {

// A difference beyond the table's reach takes the nearest entry.
inline int32_t DiffEntry(const int32_t* diff, int32_t d) {
    if (d < -kDiffTableReach) d = -kDiffTableReach;
    if (d > kDiffTableReach) d = kDiffTableReach;
    return diff[d];
}

inline int16_t SaturateSample(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Row index that tap `offset` of the 1 4 6 4 1 blur reads for output
// position k of a line of length n: the outermost positions mirror about
// their end sample, all others repeat it. Lines shorter than 4 only repeat.
inline int BlurTapIndex(int k, int offset, int n) {
    int q = k + offset;
    if (n >= 4 && (k == 0 || k == n - 1)) {
        if (q < 0) q = -q;
        if (q > n - 1) q = 2 * (n - 1) - q;
    }
    if (q < 0) q = 0;
    if (q > n - 1) q = n - 1;
    return q;
}

// The guide's 1 4 6 4 1 blur: five taps, weights summing to 16.
constexpr int kBlurTaps = 5;
constexpr int32_t kBlurWeights[kBlurTaps] = {1, 4, 6, 4, 1};

// One sample of the horizontal blur by the end rules of BlurTapIndex.
inline int16_t BlurSampleH(const int16_t* in, int x, int plane, int width) {
    int32_t sum = 0;
    for (int j = 0; j < kBlurTaps; ++j) sum += kBlurWeights[j] * in[3 * BlurTapIndex(x, j - 2, width) + plane];
    return static_cast<int16_t>(sum >> 4);
}

// One output sample of a horizontal pass by the line model, tap by tap: a
// tap before the start reads the centre (adds nothing), a tap past the end
// reads the last sample.
template <bool kGuided>
int16_t ModelSampleH(const int16_t* in, const int16_t* guide, int x, int plane, int width, const PassTables& t) {
    const int32_t c = in[3 * x + plane];
    int64_t sum = 0;
    for (int l = -t.radius; l <= t.radius; ++l) {
        int q = x + l;
        if (l == 0 || q < 0) continue;
        if (q > width - 1) q = width - 1;
        const int32_t s = in[3 * q + plane];
        if constexpr (kGuided) {
            const int32_t weight = DiffEntry(t.diff, guide[3 * q + plane] - guide[3 * x + plane]) * t.spatial[l];
            sum += static_cast<int64_t>(s - c) * weight;
        } else {
            sum += DiffEntry(t.diff, s - c) * t.spatial[l];
        }
    }
    return SaturateSample(c + (sum >> 16));
}

template <bool kGuided>
void ModelRunH(const int16_t* in, const int16_t* guide, int16_t* out, int width, int x_begin, int x_end,
               const PassTables& t) {
    for (int x = x_begin; x < x_end; ++x)
        for (int p = 0; p < 3; ++p) out[3 * x + p] = ModelSampleH<kGuided>(in, guide, x, p, width, t);
}

// The part of a row in which every tap lies inside it: [3r, 3(w - r)) in
// samples, empty for rows of 2r pixels or fewer.
struct InnerRun {
    int x_begin;
    int x_end;
};
inline InnerRun InnerRunOf(int width, int radius) {
    const int begin = radius < width ? radius : width;
    return InnerRun{begin, width - radius > begin ? width - radius : begin};
}

// A list of side taps: for each, the samples it reads (aligned with the
// centre) and its spatial weight.
struct TapList {
    const int16_t* samples[2 * kMaxRadius];
    const int16_t* guide[2 * kMaxRadius];
    int32_t weight[2 * kMaxRadius];
    int count;
};

// Taps of the inner run of a horizontal pass, starting at sample `first`.
inline TapList HorizontalTaps(const int16_t* in, const int16_t* guide, int first, const PassTables& t) {
    TapList taps{};
    for (int l = -t.radius; l <= t.radius; ++l) {
        if (l == 0) continue;
        taps.samples[taps.count] = in + first + 3 * l;
        taps.guide[taps.count] = guide != nullptr ? guide + first + 3 * l : nullptr;
        taps.weight[taps.count] = t.spatial[l];
        ++taps.count;
    }
    return taps;
}

// Taps of a vertical pass; rows that fall back to the centre are left out.
inline TapList VerticalTaps(const int16_t* const* rows, const int16_t* const* guide_rows, const PassTables& t) {
    TapList taps{};
    for (int l = -t.radius; l <= t.radius; ++l) {
        if (l == 0 || rows[t.radius + l] == nullptr) continue;
        taps.samples[taps.count] = rows[t.radius + l];
        taps.guide[taps.count] = guide_rows != nullptr ? guide_rows[t.radius + l] : nullptr;
        taps.weight[taps.count] = t.spatial[l];
        ++taps.count;
    }
    return taps;
}

// Scalar forms of the vector cores, for the samples left after the last
// full vector. Samples [begin, end) relative to the tap pointers.
inline void FluxTapsScalar(const int16_t* centre, const TapList& taps, const int32_t* diff, int16_t* out, int begin,
                           int end) {
    for (int i = begin; i < end; ++i) {
        const int32_t c = centre[i];
        int32_t sum = 0;
        for (int k = 0; k < taps.count; ++k) sum += DiffEntry(diff, taps.samples[k][i] - c) * taps.weight[k];
        out[i] = SaturateSample(c + (sum >> 16));
    }
}

inline void GuidedTapsScalar(const int16_t* centre, const int16_t* guide_centre, const TapList& taps,
                             const int32_t* diff, int16_t* out, int begin, int end) {
    for (int i = begin; i < end; ++i) {
        const int32_t c = centre[i];
        int64_t sum = 0;
        for (int k = 0; k < taps.count; ++k) {
            const int32_t weight = DiffEntry(diff, taps.guide[k][i] - guide_centre[i]) * taps.weight[k];
            sum += static_cast<int64_t>(taps.samples[k][i] - c) * weight;
        }
        out[i] = SaturateSample(c + (sum >> 16));
    }
}

inline void Blur5Scalar(const int16_t* const* rows, int16_t* out, int begin, int end) {
    for (int i = begin; i < end; ++i)
        out[i] = static_cast<int16_t>((rows[0][i] + 4 * rows[1][i] + 6 * rows[2][i] + 4 * rows[3][i] + rows[4][i]) >> 4);
}

// A kernel set built from three vector cores (flux, guided, blur); the
// cores handle any count and fall back to the scalar forms themselves.
template <typename Cores>
struct VectorKernels {
    static void FluxRowH(const int16_t* in, int16_t* out, int width, const PassTables& t) {
        const InnerRun run = InnerRunOf(width, t.radius);
        ModelRunH<false>(in, nullptr, out, width, 0, run.x_begin, t);
        const int first = 3 * run.x_begin;
        const TapList taps = HorizontalTaps(in, nullptr, first, t);
        Cores::Flux(in + first, taps, t.diff, out + first, 3 * (run.x_end - run.x_begin));
        ModelRunH<false>(in, nullptr, out, width, run.x_end, width, t);
    }
    static void FluxRowV(const int16_t* const* rows, int16_t* out, int count, const PassTables& t) {
        Cores::Flux(rows[t.radius], VerticalTaps(rows, nullptr, t), t.diff, out, count);
    }
    static void GuidedRowH(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& t) {
        const InnerRun run = InnerRunOf(width, t.radius);
        ModelRunH<true>(in, guide, out, width, 0, run.x_begin, t);
        const int first = 3 * run.x_begin;
        const TapList taps = HorizontalTaps(in, guide, first, t);
        Cores::Guided(in + first, guide + first, taps, t.diff, out + first, 3 * (run.x_end - run.x_begin));
        ModelRunH<true>(in, guide, out, width, run.x_end, width, t);
    }
    static void GuidedRowV(const int16_t* const* rows, const int16_t* const* guide_rows, int16_t* out, int count,
                           const PassTables& t) {
        Cores::Guided(rows[t.radius], guide_rows[t.radius], VerticalTaps(rows, guide_rows, t), t.diff, out, count);
    }
    static void BlurRowH(const int16_t* in, int16_t* out, int width) {
        if (width < 5) {
            kScalarKernels.blur_row_h(in, out, width);
            return;
        }
        // The two positions at each end by their edge formulas, the rest as
        // five shifted copies of the row.
        for (int x : {0, 1, width - 2, width - 1})
            for (int p = 0; p < 3; ++p) out[3 * x + p] = BlurSampleH(in, x, p, width);
        const int16_t* rows[kBlurTaps] = {in, in + 3, in + 6, in + 9, in + 12};
        Cores::Blur5(rows, out + 6, 3 * (width - 4));
    }
    static void BlurRowV(const int16_t* const* rows, int16_t* out, int count) { Cores::Blur5(rows, out, count); }

    static constexpr LineKernels kKernels = {FluxRowH, FluxRowV, GuidedRowH, GuidedRowV, BlurRowH, BlurRowV};
};

}  // namespace
}  // namespace velmar
