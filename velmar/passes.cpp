/*
 * Smooths a frame in parallel with six workers that share one PassParams. Each worker claims bands
 * of rows through TakeRows on params.next_row until none are left, and hands each band to the
 * kernel set in params.kernels. Horizontal passes read the edit image and write the scratch image;
 * vertical passes read the scratch image and write the edit image. A vertical pass reads rows
 * outside its band, so the horizontal pass before it must have finished every row. The guide
 * buffer has a pitch of width, while the frame images use f.pitch.
 */
#include "velmar/passes.h"

#include "velmar/diff_tables.h"
#include "velmar/line_kernels.h"
#include "velmar/line_model.h"

namespace velmar {

namespace {

// The samples of one row, to read and to write.
const int16_t* InputRow(const PixelYC* image, int32_t row, int32_t pitch) {
    // Each PixelYC spans three int16 samples. The product is formed in ptrdiff_t so that it cannot
    // wrap at 32 bits on large frames.
    return reinterpret_cast<const int16_t*>(image + static_cast<ptrdiff_t>(row) * pitch);
}

int16_t* OutputRow(PixelYC* image, int32_t row, int32_t pitch) {
    return reinterpret_cast<int16_t*>(image + static_cast<ptrdiff_t>(row) * pitch);
}

// The column of a vertical pass from `image` into the edit image, over rows [begin, end).
ColumnBand EditColumn(const FrameInfo& f, const PixelYC* image, const PixelYC* guide, RowBand rows) {
    // All pointers start at row 0 and the height is that of the whole frame, so the taps of a band
    // can read rows above and below it. Pitches and count are in samples, three per pixel.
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

// The fewest rows a worker takes at once. A band of a vertical pass looks up
// the entries of the r(r + 1) / 2 row pairs above it again, against r per
// row: bands of 4(r + 1) rows keep that to an eighth at most.
constexpr int32_t kMinRowsH = 4;
// Example: radius 3 gives bands of 16 rows, which look up 3 × 16 = 48 row pairs plus 6 repeated
// ones, exactly an eighth.
int32_t MinRowsV(int radius) { return 4 * (radius + 1); }

}  // namespace

// A failed compare-exchange reloads begin, so the share is recomputed from the rows actually left.
// Example with height 1080 and 4 threads: the first take is 1080 / 8 = 135 rows; with 10 rows
// left, 10 / 8 = 1 is raised to min_rows; with 3 left, only 3 are taken. An empty band ends every
// worker's loop.
RowBand TakeRows(std::atomic<int32_t>* next_row, int32_t height, int thread_count, int32_t min_rows) {
    int32_t begin = next_row->load(std::memory_order_relaxed);
    for (;;) {
        if (begin >= height) return RowBand{height, height};
        const int32_t left = height - begin;
        int32_t rows = left / (2 * thread_count);
        if (rows < min_rows) rows = min_rows;
        if (rows > left) rows = left;
        // The rows themselves are handed over by the host's call, so the
        // counter orders nothing else.
        if (next_row->compare_exchange_weak(begin, begin + rows, std::memory_order_relaxed))
            return {begin, begin + rows};
    }
}

// The thread index is unused, because the counter alone assigns the rows.
void FRAME_CDECL FluxPassH(int, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    auto& params = *static_cast<PassParams*>(params_ptr);
    const LineKernels& k = *params.kernels;
    for (RowBand band; (band = TakeRows(&params.next_row, f.height, thread_count, kMinRowsH)).begin < band.end;)
        for (int32_t y = band.begin; y < band.end; ++y)
            k.flux_row_h(InputRow(f.edit, y, f.pitch), OutputRow(f.scratch, y, f.pitch), f.width, params.tables);
}

// Takes bands of at least MinRowsV rows, so that the row pairs looked up again above each band
// stay few.
void FRAME_CDECL FluxPassV(int, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    auto& params = *static_cast<PassParams*>(params_ptr);
    const int32_t min_rows = MinRowsV(params.tables.radius);
    for (RowBand band; (band = TakeRows(&params.next_row, f.height, thread_count, min_rows)).begin < band.end;)
        params.kernels->flux_band_v(EditColumn(f, f.scratch, nullptr, band), params.tables);
}

// The guide row is addressed with pitch f.width, because the guide was allocated as width × height
// pixels.
void FRAME_CDECL GuidedPassH(int, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    auto& params = *static_cast<PassParams*>(params_ptr);
    const LineKernels& k = *params.kernels;
    for (RowBand band; (band = TakeRows(&params.next_row, f.height, thread_count, kMinRowsH)).begin < band.end;)
        for (int32_t y = band.begin; y < band.end; ++y)
            k.guided_row_h(InputRow(f.edit, y, f.pitch), InputRow(params.guide, y, f.width),
                           OutputRow(f.scratch, y, f.pitch), f.width, params.tables);
}

void FRAME_CDECL GuidedPassV(int, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    auto& params = *static_cast<PassParams*>(params_ptr);
    const int32_t min_rows = MinRowsV(params.tables.radius);
    for (RowBand band; (band = TakeRows(&params.next_row, f.height, thread_count, min_rows)).begin < band.end;)
        params.kernels->guided_band_v(EditColumn(f, f.scratch, params.guide, band), params.tables);
}

void FRAME_CDECL GuideBlurH(int, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    auto& params = *static_cast<PassParams*>(params_ptr);
    const LineKernels& k = *params.kernels;
    for (RowBand band; (band = TakeRows(&params.next_row, f.height, thread_count, kMinRowsH)).begin < band.end;)
        for (int32_t y = band.begin; y < band.end; ++y)
            k.blur_row_h(InputRow(f.edit, y, f.pitch), OutputRow(f.scratch, y, f.pitch), f.width);
}

void FRAME_CDECL GuideBlurV(int, int thread_count, void* frame_ptr, void* params_ptr) {
    const auto& f = *static_cast<FrameInfo*>(frame_ptr);
    auto& params = *static_cast<PassParams*>(params_ptr);
    const LineKernels& k = *params.kernels;
    // Reused for every row: the five source rows of the vertical 1 4 6 4 1 blur.
    const int16_t* taps[kBlurTaps];
    for (RowBand band; (band = TakeRows(&params.next_row, f.height, thread_count, kMinRowsH)).begin < band.end;)
        for (int32_t y = band.begin; y < band.end; ++y) {
            // At the top, with a height of at least 4, row 0 mirrors and reads rows 2, 1, 0, 1, 2.
            for (int j = 0; j < kBlurTaps; ++j)
                taps[j] = InputRow(f.scratch, BlurTapIndex(y, j - 2, f.height), f.pitch);
            // Writes 3 × width samples into the guide at pitch width. This is the last step of the
            // pre-blur.
            k.blur_row_v(taps, OutputRow(params.guide, y, f.width), 3 * f.width);
        }
}

}  // namespace velmar
