#include "tessolve/block_worker.h"

#include <cstring>

#include "frame/fp_mode.h"
#include "tessolve/block_grid.h"
#include "tessolve/block_kernels.h"
#include "tessolve/border.h"

namespace tessolve {

namespace {

void AccumulateBlocks(const FrameInfo& f, const ShiftPassInfo& pass, ShiftOffset offset, int32_t row) {
    const BlockKernels& k = *pass.kernels;
    const auto forward = pass.use_wht != 0 ? k.wht_ycbcr : k.forward_dct_ycbcr;
    const auto inverse = pass.use_wht != 0 ? k.wht_ycbcr : k.inverse_dct_ycbcr;
    const ShrinkLookup& lookup = pass.shrink;
    const ptrdiff_t row_stride = 3 * static_cast<ptrdiff_t>(f.pitch);
    const ptrdiff_t row_start = row_stride * row;
    Block8x8 y;
    Block8x8 cb;
    Block8x8 cr;
    for (int32_t x = offset.dx; x < f.width - 8; x += 8) {
        const ptrdiff_t start = row_start + 3 * static_cast<ptrdiff_t>(x);
        k.load_block(reinterpret_cast<const int16_t*>(f.edit) + start, row_stride, &y, &cb, &cr);
        forward(&y, &cb, &cr);
        k.shrink_block(&y, lookup);
        k.shrink_block(&cb, lookup);
        k.shrink_block(&cr, lookup);
        inverse(&y, &cb, &cr);
        k.accumulate_block(&y, &cb, &cr, reinterpret_cast<int16_t*>(f.scratch) + start, row_stride, pass.weight);
    }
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
