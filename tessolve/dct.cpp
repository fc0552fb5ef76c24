#include "tessolve/dct.h"

#include <xmmintrin.h>
#include <bit>
#include <cstdint>

#include "tessolve/dct_constants.h"

namespace tessolve {

namespace {

const float kC1 = std::bit_cast<float>(kDctC1Bits);
const float kC2 = std::bit_cast<float>(kDctC2Bits);
const float kC3 = std::bit_cast<float>(kDctC3Bits);
const float kC4 = std::bit_cast<float>(kDctC4Bits);
const float kC5 = std::bit_cast<float>(kDctC5Bits);
const float kC6 = std::bit_cast<float>(kDctC6Bits);
const float kC7 = std::bit_cast<float>(kDctC7Bits);
const float kR = std::bit_cast<float>(kDctRBits);

// Each statement is one rounded single-precision operation; products that
// are later added are first stored in variables of their own so that no
// wider intermediate and no fused multiply-add can enter.

// Forward flow graph on eight values `stride` elements apart, in place.
void Forward8(float* x, int stride) {
    const float x0 = x[0 * stride], x1 = x[1 * stride], x2 = x[2 * stride], x3 = x[3 * stride];
    const float x4 = x[4 * stride], x5 = x[5 * stride], x6 = x[6 * stride], x7 = x[7 * stride];

    const float s07 = x0 + x7, d07 = x0 - x7;
    const float s16 = x1 + x6, d16 = x1 - x6;
    const float s25 = x2 + x5, d25 = x2 - x5;
    const float s34 = x3 + x4, d34 = x3 - x4;

    const float e0 = s16 + s25;
    const float e1 = s25 - s16;
    const float e2 = s07 + s34;
    const float e3 = s07 - s34;
    const float sum_e = e2 + e0;
    const float diff_e = e2 - e0;
    const float e3c2 = e3 * kC2, e1c6 = e1 * kC6;
    const float e1c2 = e1 * kC2, e3c6 = e3 * kC6;

    const float sum_d = d25 + d16;
    const float diff_d = d25 - d16;
    const float g0 = sum_d * kR;
    const float g1 = diff_d * kR;
    const float h0 = d07 + g0;
    const float h3 = d07 - g0;
    const float h1 = g1 + d34;
    const float h2 = g1 - d34;
    const float h0c1 = h0 * kC1, h2c7 = h2 * kC7;
    const float h2c1 = h2 * kC1, h0c7 = h0 * kC7;
    const float h3c3 = h3 * kC3, h1c5 = h1 * kC5;
    const float h1c3 = h1 * kC3, h3c5 = h3 * kC5;

    x[0 * stride] = sum_e * kC4;
    x[4 * stride] = diff_e * kC4;
    x[2 * stride] = e3c2 - e1c6;
    x[6 * stride] = e1c2 + e3c6;
    x[1 * stride] = h0c1 - h2c7;
    x[7 * stride] = h2c1 + h0c7;
    x[3 * stride] = h3c3 - h1c5;
    x[5 * stride] = h1c3 + h3c5;
}

// Inverse flow graph, the transpose of the forward one, in place.
void Inverse8(float* x, int stride) {
    const float X0 = x[0 * stride], X1 = x[1 * stride], X2 = x[2 * stride], X3 = x[3 * stride];
    const float X4 = x[4 * stride], X5 = x[5 * stride], X6 = x[6 * stride], X7 = x[7 * stride];

    const float X1c1 = X1 * kC1, X7c7 = X7 * kC7;
    const float X7c1 = X7 * kC1, X1c7 = X1 * kC7;
    const float X3c3 = X3 * kC3, X5c5 = X5 * kC5;
    const float X5c3 = X5 * kC3, X3c5 = X3 * kC5;
    const float p0 = X1c1 + X7c7;
    const float p1 = X7c1 - X1c7;
    const float p2 = X3c3 + X5c5;
    const float p3 = X5c3 - X3c5;

    const float q0 = p3 + p1;
    const float q1 = p0 - p2;
    const float q2 = p0 + p2;
    const float q3 = p3 - p1;
    const float sum_q = q1 + q0;
    const float diff_q = q1 - q0;
    const float r0 = sum_q * kR;
    const float r1 = diff_q * kR;

    const float X2c2 = X2 * kC2, X6c6 = X6 * kC6;
    const float X6c2 = X6 * kC2, X2c6 = X2 * kC6;
    const float t0 = X2c2 + X6c6;
    const float t1 = X6c2 - X2c6;
    const float sum_x = X0 + X4;
    const float diff_x = X0 - X4;
    const float u0 = sum_x * kC4;
    const float u1 = diff_x * kC4;

    const float w0 = u0 + t0;
    const float w3 = u0 - t0;
    const float w1 = u1 + t1;
    const float w2 = u1 - t1;

    x[0 * stride] = w0 + q2;
    x[7 * stride] = w0 - q2;
    x[1 * stride] = w2 + r1;
    x[6 * stride] = w2 - r1;
    x[2 * stride] = w1 + r0;
    x[5 * stride] = w1 - r0;
    x[3 * stride] = w3 + q3;
    x[4 * stride] = w3 - q3;
}

// Columns first, then rows; the only rounding to integers is the last step.
template <void (*kPass)(float*, int)>
void Transform8x8(Block8x8* block) {
    float work[64];
    for (int i = 0; i < 64; ++i) work[i] = static_cast<float>(block->v[i]);
    for (int c = 0; c < 8; ++c) kPass(work + c, 8);
    for (int r = 0; r < 8; ++r) kPass(work + 8 * r, 1);
    // cvtss2si rounds in the MXCSR's mode, the default one while blocks are
    // transformed: to nearest, ties to even. (A library nearbyint may be x87
    // code that follows the x87 control word instead.)
    for (int i = 0; i < 64; ++i) block->v[i] = _mm_cvtss_si32(_mm_set_ss(work[i]));
}

}  // namespace

void ForwardDct8x8(Block8x8* block) { Transform8x8<Forward8>(block); }

void InverseDct8x8(Block8x8* block) { Transform8x8<Inverse8>(block); }

void ForwardDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    ForwardDct8x8(y);
    ForwardDct8x8(cb);
    ForwardDct8x8(cr);
}

void InverseDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    InverseDct8x8(y);
    InverseDct8x8(cb);
    InverseDct8x8(cr);
}

}  // namespace tessolve
