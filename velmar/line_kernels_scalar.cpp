// The reference kernels: plain loops that follow the line model literally.
#include "velmar/line_kernels.h"
#include "velmar/line_model.h"

namespace velmar {

namespace {

// Middle run: every tap lies inside the line.
template <bool kGuided>
int16_t InnerSampleH(const int16_t* in, const int16_t* guide, int i, const PassTables& t) {
    const int32_t c = in[i];
    int64_t sum = 0;
    for (int l = -t.radius; l <= t.radius; ++l) {
        // The centre tap is skipped; the centre enters only through c.
        if (l == 0) continue;
        // Taps sit 3 * l samples away because triples interleave Y, Cb and Cr, so in[i + 3 * l] is
        // the same plane l pixels over.
        const int32_t s = in[i + 3 * l];
        if constexpr (kGuided) {
            const int32_t weight = DiffEntry(t.diff, guide[i + 3 * l] - guide[i]) * t.spatial[l];
            sum += static_cast<int64_t>(s - c) * weight;
        } else {
            sum += DiffEntry(t.diff, s - c) * t.spatial[l];
        }
    }
    // Both modes scale weights by 65536 in total (flux spatial 65536, or entry 256 times spatial
    // 256), so sum >> 16 is the change in sample units; e.g. guided, entry 256, spatial 64,
    // difference 40: 40 * 16384 >> 16 = 10. Negative sums round down.
    return SaturateSample(c + (sum >> 16));
}

template <bool kGuided>
void RowH(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& t) {
    // x_begin..x_end are the pixels whose taps all lie inside the row; pixels before and after
    // take the line model.
    const InnerRun run = InnerRunOf(width, t.radius);
    ModelRunH<kGuided>(in, guide, out, width, 0, run.x_begin, t);
    // Loop bounds are in samples, three per pixel.
    for (int i = 3 * run.x_begin; i < 3 * run.x_end; ++i) out[i] = InnerSampleH<kGuided>(in, guide, i, t);
    ModelRunH<kGuided>(in, guide, out, width, run.x_end, width, t);
}

void FluxRowH(const int16_t* in, int16_t* out, int width, const PassTables& t) {
    RowH<false>(in, nullptr, out, width, t);
}

void GuidedRowH(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& t) {
    RowH<true>(in, guide, out, width, t);
}

// Vertical passes: every row of the band by itself, each tap reading the row
// that the end rules of the column give it.
template <bool kGuided>
void BandV(const ColumnBand& b, const PassTables& t) {
    for (int y = b.y_begin; y < b.y_end; ++y) {
        const int16_t* centre = b.in + y * b.in_pitch;
        const int16_t* guide_centre = kGuided ? b.guide + y * b.guide_pitch : nullptr;
        int16_t* out = b.out + y * b.out_pitch;
        for (int i = 0; i < b.count; ++i) {
            const int32_t c = centre[i];
            int64_t sum = 0;
            for (int l = -t.radius; l <= t.radius; ++l) {
                // Rows are read anywhere in 0..height-1, not only inside the band, and each
                // difference is looked up per tap rather than shared between rows.
                const int q = ColumnTapRow(y, l, b.height);
                if (l == 0 || q < 0) continue;
                const int32_t s = b.in[q * b.in_pitch + i];
                if constexpr (kGuided) {
                    const int32_t g = b.guide[q * b.guide_pitch + i];
                    const int32_t weight = DiffEntry(t.diff, g - guide_centre[i]) * t.spatial[l];
                    sum += static_cast<int64_t>(s - c) * weight;
                } else {
                    sum += DiffEntry(t.diff, s - c) * t.spatial[l];
                }
            }
            out[i] = SaturateSample(c + (sum >> 16));
        }
    }
}

void FluxBandV(const ColumnBand& band, const PassTables& t) { BandV<false>(band, t); }

void GuidedBandV(const ColumnBand& band, const PassTables& t) { BandV<true>(band, t); }

void BlurRowH(const int16_t* in, int16_t* out, int width) {
    // Widths of 4 and up keep two model pixels at each end; narrower rows go all through the
    // model, with inner_begin = inner_end = width so every pixel is written once. E.g. width 10:
    // model for 0, 1, 8, 9, direct sums for 2..7.
    const int inner_begin = width >= 4 ? 2 : width;
    const int inner_end = width >= 4 ? width - 2 : width;
    auto by_model = [&](int x) {
        for (int p = 0; p < 3; ++p) out[3 * x + p] = BlurSampleH(in, x, p, width);
    };
    for (int x = 0; x < inner_begin; ++x) by_model(x);
    for (int i = 3 * inner_begin; i < 3 * inner_end; ++i)
        out[i] = static_cast<int16_t>((in[i - 6] + 4 * in[i - 3] + 6 * in[i] + 4 * in[i + 3] + in[i + 6]) >> 4);
    for (int x = inner_end; x < width; ++x) by_model(x);
}

void BlurRowV(const int16_t* const* taps, int16_t* out, int count) {
    // taps[0..4] are the five rows top to bottom; the caller chooses them, including at the
    // column's ends.
    for (int i = 0; i < count; ++i)
        out[i] =
            static_cast<int16_t>((taps[0][i] + 4 * taps[1][i] + 6 * taps[2][i] + 4 * taps[3][i] + taps[4][i]) >> 4);
}

}  // namespace

// In LineKernels' slot order; every slot is filled.
const LineKernels kScalarKernels = {FluxRowH, FluxBandV, GuidedRowH, GuidedBandV, BlurRowH, BlurRowV};

}  // namespace velmar
