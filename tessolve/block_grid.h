// Where the 8x8 blocks of one shifted grid lie in a frame, and the chunks of
// rows the workers of a pass take. The block pass and the border pass derive
// their regions from the same numbers, so that together they give every
// pixel exactly one term per shift.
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

// Pixel rows [begin, end) that one worker takes as a whole: all of their
// terms of the pass, blocks and border alike, come from that worker.
struct RowChunk {
    int32_t begin;
    int32_t end;     // equal to begin: no rows
    bool block_row;  // the rows of one block row of the grid
};

// Chunk 0 is the strip above the grid, chunks 1..block_rows its block rows,
// the last one the rows below it; in this order they tile rows [0, height).
int32_t RowChunkCount(const BlockGrid& grid);
RowChunk RowChunkOf(const BlockGrid& grid, ShiftOffset offset, int32_t height, int32_t chunk);

}  // namespace tessolve
