#include "tessolve/block_kernels.h"
#include "tessolve/dct.h"
#include "tessolve/wht.h"

namespace tessolve {

namespace {

void LoadBlock(const int16_t* samples, ptrdiff_t row_stride, Block8x8* y, Block8x8* cb, Block8x8* cr) {
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = samples + r * row_stride;
        for (int c = 0; c < 8; ++c) {
            y->v[8 * r + c] = row[3 * c];
            cb->v[8 * r + c] = row[3 * c + 1];
            cr->v[8 * r + c] = row[3 * c + 2];
        }
    }
}

void ShrinkBlock(Block8x8* block, const ShrinkLookup& lookup) {
    // Element 0 is the DC coefficient and is never shrunk.
    for (int i = 1; i < 64; ++i) block->v[i] = ShrunkCoefficient(lookup, block->v[i]);
}

void AccumulateBlock(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples, ptrdiff_t row_stride,
                     int32_t weight) {
    for (int r = 0; r < 8; ++r) {
        int16_t* row = samples + r * row_stride;
        for (int c = 0; c < 8; ++c) {
            row[3 * c] = AccumulateTerm(row[3 * c], y->v[8 * r + c], weight);
            row[3 * c + 1] = AccumulateTerm(row[3 * c + 1], cb->v[8 * r + c], weight);
            row[3 * c + 2] = AccumulateTerm(row[3 * c + 2], cr->v[8 * r + c], weight);
        }
    }
}

void AccumulateRow(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    for (int i = 0; i < count; ++i) samples[i] = AccumulateTerm(samples[i], source[i], weight);
}

}  // namespace

const BlockKernels kScalarKernels = {LoadBlock,   WhtYCbCr,        ForwardDctYCbCr, InverseDctYCbCr,
                                     ShrinkBlock, AccumulateBlock, AccumulateRow};

const BlockKernels& ActiveKernels() { return kScalarKernels; }

}  // namespace tessolve
