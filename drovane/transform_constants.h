// The constants of the denoiser's arithmetic, written as exact single-precision
// values so that every compiler, target and kernel variant uses the same bits.
#pragma once

namespace drovane {

// cos(k * pi / 16) / 2 for k = 1..7: the orthonormal 8-point DCT-II.
inline constexpr float kDctC1 = 0x1.f6297cp-2f;
inline constexpr float kDctC2 = 0x1.d906bcp-2f;
inline constexpr float kDctC3 = 0x1.a9b662p-2f;
inline constexpr float kDctC4 = 0x1.6a09e6p-2f;
inline constexpr float kDctC5 = 0x1.1c73b4p-2f;
inline constexpr float kDctC6 = 0x1.87de2ap-3f;
inline constexpr float kDctC7 = 0x1.8f8b84p-4f;

// The opponent-colour basis of RGB, O1 = (R + G + B) / sqrt 3,
// O2 = (R - B) / sqrt 2, O3 = (R - 2G + B) / sqrt 6, composed with the host's
// BT.601 YCbCr (R = Y + 1.402 Cr, B = Y + 1.772 Cb). The basis is
// orthonormal, so noise of one deviation on each of R, G and B has that same
// deviation in each plane, uncorrelated. Grey (Cb = Cr = 0) has O2 = O3 = 0,
// and O2 = O3 = 0 gives Cb = Cr = 0: those entries are exact zeros.
inline constexpr float kBasisY1 = 0x1.bb67aep+0f;  // O1 from Y, Cb, Cr
inline constexpr float kBasisCb1 = 0x1.a614cep-1f;
inline constexpr float kBasisCr1 = 0x1.96ab6cp-2f;
inline constexpr float kBasisCb2 = -0x1.40c42ap+0f;  // O2 from Cb, Cr
inline constexpr float kBasisCr2 = 0x1.fb9406p-1f;
inline constexpr float kBasisCb3 = 0x1.01207ep+0f;  // O3 from Cb, Cr
inline constexpr float kBasisCr3 = 0x1.27cbd4p+0f;

inline constexpr float kY1 = 0x1.279a74p-1f;  // Y from O1, O2, O3
inline constexpr float kY2 = 0x1.0be89cp-3f;
inline constexpr float kY3 = -0x1.3e221ap-2f;
inline constexpr float kCb2 = -0x1.e4376ep-2f;  // Cb from O2, O3
inline constexpr float kCb3 = 0x1.9f737ep-2f;
inline constexpr float kCr2 = 0x1.a4ea48p-2f;  // Cr from O2, O3
inline constexpr float kCr3 = 0x1.068bd2p-1f;

// Every block's reconstruction is added into the sums as round(4 * sample):
// integers, so that the order of the additions cannot matter.
inline constexpr float kSumScale = 4.0f;

}  // namespace drovane
