#include "tessolve/block_grid.h"

namespace tessolve {

BlockGrid GridOf(int32_t width, int32_t height, ShiftOffset offset) {
    BlockGrid grid;
    grid.block_rows = (height - 8) / 8;
    const int32_t span = width - 8 - offset.dx;
    grid.block_cols = span > 0 ? (span + 7) / 8 : 0;
    grid.row_end = offset.dy + 8 * (grid.block_rows > 0 ? grid.block_rows : 0);
    grid.col_end = offset.dx + 8 * grid.block_cols;
    return grid;
}

BlockRowBand BlockBand(const BlockGrid& grid, ShiftOffset offset, int thread_index, int thread_count) {
    return BlockRowBand{offset.dy + 8 * ((grid.block_rows * thread_index) / thread_count),
                        offset.dy + 8 * ((grid.block_rows * (thread_index + 1)) / thread_count)};
}

}  // namespace tessolve
