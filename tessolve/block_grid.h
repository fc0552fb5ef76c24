// Where the 8x8 blocks of one shifted grid lie in a frame. The block pass
// and the border pass derive their regions from the same numbers, so that
// together they give every pixel exactly one term per shift.
#pragma once

#include <cstdint>

#include "tessolve/shift_table.h"

namespace tessolve {

struct BlockGrid {
    int32_t block_rows;  // (h - 8) / 8, truncated; 0 or less: no blocks
    int32_t block_cols;  // number of block columns: x = dx, dx + 8, ... while x < w - 8
    int32_t row_end;     // first row below the grid (dy when it has no rows)
    int32_t col_end;     // first column right of the grid (dx when it has no columns)
};

// The grid leaves out at least the last row and the last column of the frame.
BlockGrid GridOf(int32_t width, int32_t height, ShiftOffset offset);

// Pixel rows [begin, end) of the block rows that thread i of n processes.
struct BlockRowBand {
    int32_t begin;
    int32_t end;
};
BlockRowBand BlockBand(const BlockGrid& grid, ShiftOffset offset, int thread_index, int thread_count);

}  // namespace tessolve
