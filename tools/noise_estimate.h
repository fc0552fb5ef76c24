// A robust estimate of the white Gaussian noise in a picture, per plane of
// the working image, that texture does not raise. The plane is cut into
// 8x8 blocks and each is taken apart by a two-level Haar transform. On a
// 2x2 cell the diagonal coefficient (a - b - c + d) / 2 of pure noise of
// deviation sigma has deviation sigma, independent of the cell's horizontal
// and vertical coefficients and of the coarser level. So blocks are ranked
// by the energy of those other coefficients (texture, edges and slopes show
// there) and the estimate is the median diagonal magnitude / 0.6745 (the
// median of |N(0,1)|) over the flattest tenth: on noise alone the ranking
// does not bias it, and textured blocks never enter it. Constant blocks
// (black bars, a black frame) and blocks touching the ends of the sample
// range (where noise is clipped) carry no noise to measure and are skipped;
// so are, in a second measurement, blocks whose mean colour lies within two
// deviations of black or white in R, G or B, where RGB noise was clipped.
#pragma once

#include <cstdint>
#include <vector>

#include "host/yc_image.h"

namespace yc {

// Working units per 8-bit level: Y 0..4096 spans 0..255.
inline constexpr double kWorkingPerLevel = 4096.0 / 255.0;

// Side of the blocks ranked by flatness, in pixels.
inline constexpr int32_t kNoiseBlock = 8;

// Below this many flat blocks an estimate is reported as of low confidence:
// the median of 32 * 16 magnitudes strays by about 7 %.
inline constexpr int64_t kConfidentBlocks = 32;

struct PlaneEstimate {
    double sigma = 0;                 // deviation in working units; 0 without blocks
    int64_t blocks_used = 0;          // the flattest blocks it rests on
    int64_t blocks_with_content = 0;  // blocks neither constant nor clipped
};

struct PlaneNoise {
    double y = 0;  // deviations in working units
    double cb = 0;
    double cr = 0;
    int64_t blocks_used = 0;          // of Y: the estimate's confidence
    int64_t blocks_with_content = 0;  // of Y
};

enum class Plane { Y, Cb, Cr };

PlaneEstimate EstimatePlane(const YcImage& image, Plane plane);
// The deviation alone: 0 for pictures without a whole block with content.
double EstimatePlaneNoise(const YcImage& image, Plane plane);
PlaneNoise EstimateNoise(const YcImage& image);

// Whether a picture's estimate is too thin to decide on: it rests on fewer
// than kConfidentBlocks flat blocks and most of its blocks are constant or
// clipped (black, a flat title card).
bool MostlyEmpty(const PlaneNoise& noise, int32_t width, int32_t height);

// Several pictures' estimates as one: per plane, the median of the
// pictures' deviations weighted by the blocks each rests on, so that a few
// odd pictures (a clean title, a grainy flashback) do not move it and a
// picture with more flat area counts for more; the block counts add up.
// Empty for no estimates.
PlaneNoise CombineEstimates(const std::vector<PlaneNoise>& estimates);

// The deviation, in 8-bit levels, of independent Gaussian noise added to
// each of R, G and B that gives luma noise of `luma_sigma` working units.
// Luma weighs R, G, B by the matrix's coefficients, so its noise is
// sigma * sqrt(kr^2 + kg^2 + kb^2): 0.668 for BT.601, 0.750 for BT.709; the
// mean of the two is used, as the matrix of the source is not known here.
double RgbLevelsFromLuma(double luma_sigma);

}  // namespace yc
