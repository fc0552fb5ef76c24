#include "tessolve/wht.h"

namespace tessolve {

namespace {

// y_k = sum over n of H[k][n] * x_n, H the sequency-ordered Walsh matrix.
// Reads and writes eight values `stride` elements apart.
void Butterfly8(int32_t* x, int stride) {
    const int32_t a0 = x[0 * stride] + x[1 * stride];
    const int32_t a1 = x[0 * stride] - x[1 * stride];
    const int32_t a2 = x[2 * stride] + x[3 * stride];
    const int32_t a3 = x[2 * stride] - x[3 * stride];
    const int32_t a4 = x[4 * stride] + x[5 * stride];
    const int32_t a5 = x[4 * stride] - x[5 * stride];
    const int32_t a6 = x[6 * stride] + x[7 * stride];
    const int32_t a7 = x[6 * stride] - x[7 * stride];

    const int32_t b0 = a0 + a2;
    const int32_t b1 = a0 - a2;
    const int32_t b2 = a1 + a3;
    const int32_t b3 = a1 - a3;
    const int32_t b4 = a4 + a6;
    const int32_t b5 = a4 - a6;
    const int32_t b6 = a5 + a7;
    const int32_t b7 = a5 - a7;

    x[0 * stride] = b0 + b4;
    x[1 * stride] = b0 - b4;
    x[2 * stride] = b1 - b5;
    x[3 * stride] = b1 + b5;
    x[4 * stride] = b3 + b7;
    x[5 * stride] = b3 - b7;
    x[6 * stride] = b2 - b6;
    x[7 * stride] = b2 + b6;
}

}  // namespace

void Wht8x8(Block8x8* block) {
    int32_t* v = block->v;
    for (int c = 0; c < 8; ++c) Butterfly8(v + c, 8);
    for (int r = 0; r < 8; ++r) Butterfly8(v + 8 * r, 1);
    // One scaling shift on the finished two-dimensional sums.
    for (int i = 0; i < 64; ++i) v[i] >>= 3;
}

void WhtYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    Wht8x8(y);
    Wht8x8(cb);
    Wht8x8(cr);
}

}  // namespace tessolve
