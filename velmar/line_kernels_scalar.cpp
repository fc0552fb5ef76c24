#include "velmar/line_kernels.h"

namespace velmar {

namespace {

// One output sample of a horizontal pass by the line model, tap by tap:
// a tap before the start reads the centre (adds nothing), a tap past the
// end reads the last sample.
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

// Middle run: every tap lies inside the line.
template <bool kGuided>
int16_t InnerSampleH(const int16_t* in, const int16_t* guide, int i, const PassTables& t) {
    const int32_t c = in[i];
    int64_t sum = 0;
    for (int l = -t.radius; l <= t.radius; ++l) {
        if (l == 0) continue;
        const int32_t s = in[i + 3 * l];
        if constexpr (kGuided) {
            const int32_t weight = DiffEntry(t.diff, guide[i + 3 * l] - guide[i]) * t.spatial[l];
            sum += static_cast<int64_t>(s - c) * weight;
        } else {
            sum += DiffEntry(t.diff, s - c) * t.spatial[l];
        }
    }
    return SaturateSample(c + (sum >> 16));
}

template <bool kGuided>
void RowH(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& t) {
    const int inner_begin = t.radius < width ? t.radius : width;
    const int inner_end = width - t.radius > inner_begin ? width - t.radius : inner_begin;
    for (int x = 0; x < inner_begin; ++x)
        for (int p = 0; p < 3; ++p) out[3 * x + p] = ModelSampleH<kGuided>(in, guide, x, p, width, t);
    for (int i = 3 * inner_begin; i < 3 * inner_end; ++i) out[i] = InnerSampleH<kGuided>(in, guide, i, t);
    for (int x = inner_end; x < width; ++x)
        for (int p = 0; p < 3; ++p) out[3 * x + p] = ModelSampleH<kGuided>(in, guide, x, p, width, t);
}

void FluxRowH(const int16_t* in, int16_t* out, int width, const PassTables& t) {
    RowH<false>(in, nullptr, out, width, t);
}

void GuidedRowH(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& t) {
    RowH<true>(in, guide, out, width, t);
}

void FluxRowV(const int16_t* const* taps, int16_t* out, int count, const PassTables& t) {
    const int16_t* centre = taps[t.radius];
    for (int i = 0; i < count; ++i) {
        const int32_t c = centre[i];
        int32_t sum = 0;
        for (int l = -t.radius; l <= t.radius; ++l) {
            const int16_t* row = taps[t.radius + l];
            if (l == 0 || row == nullptr) continue;
            sum += DiffEntry(t.diff, row[i] - c) * t.spatial[l];
        }
        out[i] = SaturateSample(c + (sum >> 16));
    }
}

void GuidedRowV(const int16_t* const* taps, const int16_t* const* guide_taps, int16_t* out, int count,
                const PassTables& t) {
    const int16_t* centre = taps[t.radius];
    const int16_t* guide_centre = guide_taps[t.radius];
    for (int i = 0; i < count; ++i) {
        const int32_t c = centre[i];
        int64_t sum = 0;
        for (int l = -t.radius; l <= t.radius; ++l) {
            const int16_t* row = taps[t.radius + l];
            if (l == 0 || row == nullptr) continue;
            const int32_t weight = DiffEntry(t.diff, guide_taps[t.radius + l][i] - guide_centre[i]) * t.spatial[l];
            sum += static_cast<int64_t>(row[i] - c) * weight;
        }
        out[i] = SaturateSample(c + (sum >> 16));
    }
}

constexpr int32_t kBlurWeights[5] = {1, 4, 6, 4, 1};

void BlurRowH(const int16_t* in, int16_t* out, int width) {
    const int inner_begin = width >= 4 ? 2 : width;
    const int inner_end = width >= 4 ? width - 2 : width;
    auto by_model = [&](int x) {
        for (int p = 0; p < 3; ++p) {
            int32_t sum = 0;
            for (int j = 0; j < 5; ++j) sum += kBlurWeights[j] * in[3 * BlurTapIndex(x, j - 2, width) + p];
            out[3 * x + p] = static_cast<int16_t>(sum >> 4);
        }
    };
    for (int x = 0; x < inner_begin; ++x) by_model(x);
    for (int i = 3 * inner_begin; i < 3 * inner_end; ++i)
        out[i] = static_cast<int16_t>((in[i - 6] + 4 * in[i - 3] + 6 * in[i] + 4 * in[i + 3] + in[i + 6]) >> 4);
    for (int x = inner_end; x < width; ++x) by_model(x);
}

void BlurRowV(const int16_t* const* taps, int16_t* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(
            (taps[0][i] + 4 * taps[1][i] + 6 * taps[2][i] + 4 * taps[3][i] + taps[4][i]) >> 4);
}

}  // namespace

const LineKernels kScalarKernels = {FluxRowH, FluxRowV, GuidedRowH, GuidedRowV, BlurRowH, BlurRowV};

const LineKernels& ActiveKernels() { return kScalarKernels; }

}  // namespace velmar
