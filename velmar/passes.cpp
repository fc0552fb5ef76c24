#include "velmar/passes.h"

#include "velmar/diff_tables.h"
#include "velmar/line_kernels.h"
#include "velmar/line_model.h"

namespace velmar {

namespace {

// The samples of one row, to read and to write.
const int16_t* InputRow(const PixelYC* image, int32_t row, int32_t pitch) {
    return reinterpret_cast<const int16_t*>(image + static_cast<ptrdiff_t>(row) * pitch);
}

int16_t* OutputRow(PixelYC* image, int32_t row, int32_t pitch) {
    return reinterpret_cast<int16_t*>(image + static_cast<ptrdiff_t>(row) * pitch);
}

// The column of a vertical pass from `image` into the edit image, over rows [begin, end).
ColumnBand EditColumn(const FrameInfo& f, const PixelYC* image, const PixelYC* guide, RowBand rows) {
    return ColumnBand{.in = InputRow(image, 0, f.pitch),
                      .guide = guide != nullptr ? InputRow(guide, 0, f.width) : nullptr,
                      .out = OutputRow(f.edit, 0, f.pitch),
                      .in_pitch = 3 * static_cast<ptrdiff_t>(f.pitch),
                      .guide_pitch = 3 * static_cast<ptrdiff_t>(f.width),
                      .out_pitch = 3 * static_cast<ptrdiff_t>(f.pitch),
                      .count = 3 * f.width,
                      .height = f.height,
                      .y_begin = rows.begin,
                      .y_end = rows.end};
}

}  // namespace

RowBand ThreadBand(int32_t height, int thread_index, int thread_count) {
    return RowBand{height * thread_index / thread_count, height * (thread_index + 1) / thread_count};
}

void FRAME_CDECL FluxPassH(int thread_index, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    const auto& params = *static_cast<const PassParams*>(params_ptr);
    const PassTables& tables = params.tables;
    const RowBand band = ThreadBand(f.height, thread_index, thread_count);
    const LineKernels& k = *params.kernels;
    for (int32_t y = band.begin; y < band.end; ++y)
        k.flux_row_h(InputRow(f.edit, y, f.pitch), OutputRow(f.scratch, y, f.pitch), f.width, tables);
}

void FRAME_CDECL FluxPassV(int thread_index, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    const auto& params = *static_cast<const PassParams*>(params_ptr);
    const RowBand band = ThreadBand(f.height, thread_index, thread_count);
    if (band.begin < band.end) params.kernels->flux_band_v(EditColumn(f, f.scratch, nullptr, band), params.tables);
}

void FRAME_CDECL GuidedPassH(int thread_index, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    const auto& params = *static_cast<const PassParams*>(params_ptr);
    const PassTables& tables = params.tables;
    const RowBand band = ThreadBand(f.height, thread_index, thread_count);
    const LineKernels& k = *params.kernels;
    for (int32_t y = band.begin; y < band.end; ++y)
        k.guided_row_h(InputRow(f.edit, y, f.pitch), InputRow(params.guide, y, f.width),
                       OutputRow(f.scratch, y, f.pitch), f.width, tables);
}

void FRAME_CDECL GuidedPassV(int thread_index, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    const auto& params = *static_cast<const PassParams*>(params_ptr);
    const RowBand band = ThreadBand(f.height, thread_index, thread_count);
    if (band.begin < band.end)
        params.kernels->guided_band_v(EditColumn(f, f.scratch, params.guide, band), params.tables);
}

void FRAME_CDECL GuideBlurH(int thread_index, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    const RowBand band = ThreadBand(f.height, thread_index, thread_count);
    const LineKernels& k = *static_cast<const PassParams*>(params_ptr)->kernels;
    for (int32_t y = band.begin; y < band.end; ++y)
        k.blur_row_h(InputRow(f.edit, y, f.pitch), OutputRow(f.scratch, y, f.pitch), f.width);
}

void FRAME_CDECL GuideBlurV(int thread_index, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    const auto& params = *static_cast<const PassParams*>(params_ptr);
    PixelYC* guide = params.guide;
    const RowBand band = ThreadBand(f.height, thread_index, thread_count);
    const LineKernels& k = *params.kernels;
    const int16_t* taps[kBlurTaps];
    for (int32_t y = band.begin; y < band.end; ++y) {
        for (int j = 0; j < kBlurTaps; ++j) taps[j] = InputRow(f.scratch, BlurTapIndex(y, j - 2, f.height), f.pitch);
        k.blur_row_v(taps, OutputRow(guide, y, f.width), 3 * f.width);
    }
}

}  // namespace velmar
