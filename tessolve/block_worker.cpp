#include "tessolve/block_worker.h"

#include "frame/fp_mode.h"
#include "tessolve/block_grid.h"
#include "tessolve/block_kernels.h"
#include "tessolve/shift_pass.h"

namespace tessolve {

void FRAME_CDECL BlockWorker(int thread_index, int thread_count, void* frame_ptr, void* pass_ptr) {
    const auto& f = *static_cast<const FrameInfo*>(frame_ptr);
    const auto& pass = *static_cast<const ShiftPassInfo*>(pass_ptr);
    const ShiftOffset offset = ShiftTable[pass.shift_index];
    const BlockGrid grid = GridOf(f.width, f.height, offset);
    const BlockRowBand band = BlockBand(grid, offset, thread_index, thread_count);

    const BlockKernels& k = *pass.kernels;
    const auto forward = pass.use_wht != 0 ? k.wht_ycbcr : k.forward_dct_ycbcr;
    const auto inverse = pass.use_wht != 0 ? k.wht_ycbcr : k.inverse_dct_ycbcr;
    const ShrinkLookup& lookup = pass.shrink;
    const ptrdiff_t row_stride = 3 * static_cast<ptrdiff_t>(f.pitch);

    // The DCT computes in single precision: in the default rounding mode,
    // whatever mode the host's thread is in.
    const pluginkit::FpState caller = pluginkit::EnterDefaultFpMode();
    Block8x8 y;
    Block8x8 cb;
    Block8x8 cr;
    for (int32_t row = band.begin; row < band.end; row += 8) {
        const ptrdiff_t row_start = row_stride * row;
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
    pluginkit::RestoreFpMode(caller);
}

}  // namespace tessolve
