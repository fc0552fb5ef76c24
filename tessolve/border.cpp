#include "tessolve/border.h"

#include "tessolve/block_grid.h"
#include "tessolve/block_kernels.h"

namespace tessolve {

namespace {

int32_t Clip(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Adds the weighted source into the rectangle of rows [y0, y1) and columns
// [x0, x1), each clipped to the frame.
void AccumulateRegion(const FrameInfo& f, int32_t y0, int32_t y1, int32_t x0, int32_t x1, int32_t weight,
                      const BlockKernels& k) {
    y0 = Clip(y0, 0, f.height);
    y1 = Clip(y1, 0, f.height);
    x0 = Clip(x0, 0, f.width);
    x1 = Clip(x1, 0, f.width);
    if (x1 <= x0) return;
    for (int32_t y = y0; y < y1; ++y) {
        const ptrdiff_t start = (static_cast<ptrdiff_t>(y) * f.pitch + x0) * 3;
        k.accumulate_row(reinterpret_cast<const int16_t*>(f.edit) + start,
                         reinterpret_cast<int16_t*>(f.scratch) + start, 3 * (x1 - x0), weight);
    }
}

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

void AccumulateBorderRows(const FrameInfo& frame, const ShiftPassInfo& pass, int32_t row_begin, int32_t row_end) {
    const ShiftOffset offset = ShiftTable[pass.shift_index];
    const BlockGrid grid = GridOf(frame.width, frame.height, offset);
    const BlockKernels& k = *pass.kernels;
    // Top, bottom, then left and right of the grid's rows, each cut to the
    // rows asked for; with the grid itself these four tile the frame.
    AccumulateRegion(frame, row_begin, Min(row_end, offset.dy), 0, frame.width, pass.weight, k);
    AccumulateRegion(frame, Max(row_begin, grid.row_end), row_end, 0, frame.width, pass.weight, k);
    const int32_t inner_begin = Max(row_begin, offset.dy);
    const int32_t inner_end = Min(row_end, grid.row_end);
    AccumulateRegion(frame, inner_begin, inner_end, 0, offset.dx, pass.weight, k);
    AccumulateRegion(frame, inner_begin, inner_end, grid.col_end, frame.width, pass.weight, k);
}

}  // namespace tessolve
