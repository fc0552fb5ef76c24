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

inline int16_t SaturateSample(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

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

// The row that tap `offset` of output row y reads in a column of `height`
// rows: before the top none (-1: the tap falls back to the centre and adds
// nothing), past the bottom the last row.
inline int ColumnTapRow(int y, int offset, int height) {
    const int q = y + offset;
    if (q < 0) return -1;
    return q > height - 1 ? height - 1 : q;
}

// A list of side taps: for each, the samples it reads (aligned with the
// centre), the table entries of its differences, and its weight. The entries
// were looked up once per pair of samples; the sign of a flux weight says
// whether the tap's difference is that of its pair or the negated one.
struct EntryTaps {
    const int16_t* samples[2 * kMaxRadius];
    const int16_t* entries[2 * kMaxRadius];
    int32_t weight[2 * kMaxRadius];
    int count;

    void Add(const int16_t* s, const int16_t* e, int32_t w) {
        samples[count] = s;
        entries[count] = e;
        weight[count] = w;
        ++count;
    }
};

// Scalar forms of the vector cores, for the samples left after the last
// full vector. Samples [begin, end) relative to the pointers.
inline void PairEntriesScalar(const int16_t* a, const int16_t* b, const int32_t* diff, int16_t* out, int begin,
                              int end) {
    for (int j = begin; j < end; ++j) out[j] = static_cast<int16_t>(DiffEntry(diff, b[j] - a[j]));
}

inline void FluxEntriesScalar(const int16_t* centre, const EntryTaps& taps, int16_t* out, int begin, int end) {
    for (int i = begin; i < end; ++i) {
        int32_t sum = 0;
        for (int k = 0; k < taps.count; ++k) sum += taps.entries[k][i] * taps.weight[k];
        out[i] = SaturateSample(centre[i] + (sum >> 16));
    }
}

inline void GuidedEntriesScalar(const int16_t* centre, const EntryTaps& taps, int16_t* out, int begin, int end) {
    for (int i = begin; i < end; ++i) {
        const int32_t c = centre[i];
        int64_t sum = 0;
        for (int k = 0; k < taps.count; ++k)
            sum += static_cast<int64_t>(taps.samples[k][i] - c) * (taps.entries[k][i] * taps.weight[k]);
        out[i] = SaturateSample(c + (sum >> 16));
    }
}

inline void Blur5Scalar(const int16_t* const* rows, int16_t* out, int begin, int end) {
    for (int i = begin; i < end; ++i)
        out[i] =
            static_cast<int16_t>((rows[0][i] + 4 * rows[1][i] + 6 * rows[2][i] + 4 * rows[3][i] + rows[4][i]) >> 4);
}

// A kernel set built from four vector cores: PairEntries (the table entry of
// b - a per sample), Flux and Guided (the sums over EntryTaps), Blur5. The
// cores handle any count and fall back to the scalar forms themselves.
//
// A flux table is odd and a diffusivity table even, so the entry that tap +l
// of sample i uses also serves tap -l of sample i + l: each pair of samples
// is looked up once. The sums are exact integers, so the order in which the
// taps add up cannot change the result.
template <typename Cores>
struct VectorKernels {
    // Samples per tile of a row and per strip of a column: the entries of a
    // tile or of a strip's ring stay in the first-level cache until the sums
    // have used them.
    static constexpr int kTile = 512;
    static constexpr int kStrip = 256;
    static constexpr int kHalo = 16;  // at least 3 * kMaxRadius, kept aligned

    // Tap -l reads the entry of its pair: negated in flux mode (odd table),
    // as it is in guided mode (even table).
    template <bool kGuided>
    static int32_t BackWeight(int32_t w) {
        return kGuided ? w : -w;
    }

    template <bool kGuided>
    static void Sums(const int16_t* centre, const EntryTaps& taps, int16_t* out, int count) {
        if constexpr (kGuided)
            Cores::Guided(centre, taps, out, count);
        else
            Cores::Flux(centre, taps, out, count);
    }

    template <bool kGuided>
    static void RowH(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& t) {
        const InnerRun run = InnerRunOf(width, t.radius);
        ModelRunH<kGuided>(in, guide, out, width, 0, run.x_begin, t);
        const int16_t* key = kGuided ? guide : in;  // the samples whose differences are looked up
        alignas(64) int16_t entries[kMaxRadius][kHalo + kTile];
        for (int a = 3 * run.x_begin; a < 3 * run.x_end; a += kTile) {
            const int n = 3 * run.x_end - a < kTile ? 3 * run.x_end - a : kTile;
            EntryTaps taps{};
            for (int l = 1; l <= t.radius; ++l) {
                // e[j - a] is the entry of samples j and j + 3l, for j from a - 3l.
                int16_t* e = entries[l - 1] + kHalo;
                Cores::PairEntries(key + a - 3 * l, key + a, t.diff, e - 3 * l, n + 3 * l);
                taps.Add(in + a + 3 * l, e, t.spatial[l]);
                taps.Add(in + a - 3 * l, e - 3 * l, BackWeight<kGuided>(t.spatial[-l]));
            }
            Sums<kGuided>(in + a, taps, out + a, n);
        }
        ModelRunH<kGuided>(in, guide, out, width, run.x_end, width, t);
    }

    // Strip by strip, row by row: the entries of tap +l of row j are kept
    // until row j + l has used them for its tap -l, in a ring of l + 1 rows.
    template <bool kGuided>
    static void BandV(const ColumnBand& b, const PassTables& t) {
        const int16_t* key = kGuided ? b.guide : b.in;
        const ptrdiff_t key_pitch = kGuided ? b.guide_pitch : b.in_pitch;
        constexpr int kRingRows = (kMaxRadius + 1) * (kMaxRadius + 2) / 2 - 1;
        alignas(64) int16_t ring[kRingRows][kStrip];
        auto slot = [&ring](int l, int j) { return ring[(l - 1) * (l + 2) / 2 + j % (l + 1)]; };
        auto in_row = [&b](int q) { return b.in + q * b.in_pitch; };
        auto key_row = [&](int q) { return key + q * key_pitch; };
        auto look_up = [&](int l, int j, int x, int n) {
            const int q = ColumnTapRow(j, l, b.height);
            Cores::PairEntries(key_row(j) + x, key_row(q) + x, t.diff, slot(l, j), n);
        };
        for (int x = 0; x < b.count; x += kStrip) {
            const int n = b.count - x < kStrip ? b.count - x : kStrip;
            // Rows above the band whose entries its first rows need.
            for (int l = 1; l <= t.radius; ++l)
                for (int j = b.y_begin - l > 0 ? b.y_begin - l : 0; j < b.y_begin; ++j) look_up(l, j, x, n);
            for (int y = b.y_begin; y < b.y_end; ++y) {
                EntryTaps taps{};
                for (int l = 1; l <= t.radius; ++l) {
                    look_up(l, y, x, n);
                    taps.Add(in_row(ColumnTapRow(y, l, b.height)) + x, slot(l, y), t.spatial[l]);
                    if (y - l >= 0) taps.Add(in_row(y - l) + x, slot(l, y - l), BackWeight<kGuided>(t.spatial[-l]));
                }
                Sums<kGuided>(in_row(y) + x, taps, b.out + y * b.out_pitch + x, n);
            }
        }
    }

    static void FluxRowH(const int16_t* in, int16_t* out, int width, const PassTables& t) {
        RowH<false>(in, nullptr, out, width, t);
    }
    static void GuidedRowH(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& t) {
        RowH<true>(in, guide, out, width, t);
    }
    static void FluxBandV(const ColumnBand& band, const PassTables& t) { BandV<false>(band, t); }
    static void GuidedBandV(const ColumnBand& band, const PassTables& t) { BandV<true>(band, t); }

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

    static constexpr LineKernels kKernels = {FluxRowH, FluxBandV, GuidedRowH, GuidedBandV, BlurRowH, BlurRowV};
};

}  // namespace
}  // namespace velmar
