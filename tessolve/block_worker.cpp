#include "tessolve/block_worker.h"

#include <cstring>

#include "frame/fp_mode.h"
#include "tessolve/block_grid.h"
#include "tessolve/block_kernels.h"
#include "tessolve/border.h"

namespace tessolve {

namespace {

void AccumulateBlocks(const FrameInfo& f, const ShiftPassInfo& pass, ShiftOffset offset, int32_t row) {
    const ptrdiff_t row_stride = 3 * static_cast<ptrdiff_t>(f.pitch);
    const ptrdiff_t start = row_stride * row + 3 * static_cast<ptrdiff_t>(offset.dx);
    const int32_t blocks = GridOf(f.width, f.height, offset).block_cols;
    const BlockTransform transform = pass.use_wht != 0 ? BlockTransform::kWht : BlockTransform::kDct;
    // One call for the whole block row, so that a kernel can keep its
    // blocks in registers from the load to the accumulation.
    pass.kernels->block_row(reinterpret_cast<const int16_t*>(f.edit) + start,
                            reinterpret_cast<int16_t*>(f.scratch) + start, row_stride, blocks, transform, pass.shrink,
                            pass.weight);
}

}  // namespace

void AccumulateRowChunk(const FrameInfo& f, const ShiftPassInfo& pass, int32_t chunk) {
    const ShiftOffset offset = ShiftTable[pass.shift_index];
    const RowChunk rows = RowChunkOf(GridOf(f.width, f.height, offset), offset, f.height, chunk);
    if (pass.clear_rows != 0)
        for (int32_t y = rows.begin; y < rows.end; ++y)
            std::memset(f.scratch + static_cast<ptrdiff_t>(y) * f.pitch, 0,
                        static_cast<size_t>(f.width) * sizeof(PixelYC));
    if (rows.block_row) AccumulateBlocks(f, pass, offset, rows.begin);
    AccumulateBorderRows(f, pass, rows.begin, rows.end);
}

void FRAME_CDECL BlockWorker(int, int, void* frame_ptr, void* pass_ptr) {
    const auto& f = *static_cast<const FrameInfo*>(frame_ptr);
    auto& pass = *static_cast<ShiftPassInfo*>(pass_ptr);
    const int32_t chunks = RowChunkCount(GridOf(f.width, f.height, ShiftTable[pass.shift_index]));

    // The DCT computes in single precision: in the default rounding mode,
    // whatever mode the host's thread is in.
    const pluginkit::FpState caller = pluginkit::EnterDefaultFpMode();
    // Only the taking of chunks is shared: the rows' pixels are handed back
    // to the caller when ExecMultiThread returns.
    for (int32_t chunk = pass.next_chunk.fetch_add(1, std::memory_order_relaxed); chunk < chunks;
         chunk = pass.next_chunk.fetch_add(1, std::memory_order_relaxed))
        AccumulateRowChunk(f, pass, chunk);
    pluginkit::RestoreFpMode(caller);
}

}  // namespace tessolve
