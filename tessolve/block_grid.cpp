/*
 * Places the 8x8 blocks of one shifted grid in a frame and splits the frame's rows into chunks:
 * the strip above the grid, one chunk per block row, then the strip below it, with both strips
 * clipped to [0, height).
 */
#include "tessolve/block_grid.h"

namespace tessolve {

namespace {

int32_t Clip(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

BlockGrid GridOf(int32_t width, int32_t height, ShiftOffset offset) {
    BlockGrid grid;
    grid.block_rows = (height - 8) / 8;
    const int32_t span = width - 8 - offset.dx;
    // Columns start at dx, dx + 8, ... while x < width - 8. For example, width 30 and dx 3 give
    // span 19 and 3 columns, at 3, 11 and 19.
    grid.block_cols = span > 0 ? (span + 7) / 8 : 0;
    grid.row_end = offset.dy + 8 * (grid.block_rows > 0 ? grid.block_rows : 0);
    grid.col_end = offset.dx + 8 * grid.block_cols;
    return grid;
}

int32_t RowChunkCount(const BlockGrid& grid) { return (grid.block_rows > 0 ? grid.block_rows : 0) + 2; }

RowChunk RowChunkOf(const BlockGrid& grid, ShiftOffset offset, int32_t height, int32_t chunk) {
    // A frame shorter than the offset has its rows in the top strip alone.
    if (chunk == 0) return RowChunk{0, Clip(offset.dy, 0, height), false};
    // The last chunk runs from the grid's end, clipped, to the frame's bottom.
    if (chunk == RowChunkCount(grid) - 1) return RowChunk{Clip(grid.row_end, 0, height), height, false};
    const int32_t top = offset.dy + 8 * (chunk - 1);
    return RowChunk{top, top + 8, true};
}

}  // namespace tessolve
