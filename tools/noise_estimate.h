// A robust estimate of the white Gaussian noise in a picture, per plane of
// the working image, from its finest diagonal detail: on 2x2 blocks the
// Haar coefficient (a - b - c + d) / 2 of pure noise of deviation sigma has
// deviation sigma too, while smooth areas and straight edges give little.
// The median of its magnitude, divided by 0.6745 (the median of |N(0,1)|),
// is the estimate; texture finer than two pixels raises it.
#pragma once

#include "host/yc_image.h"

namespace yc {

// Working units per 8-bit level: Y 0..4096 spans 0..255.
inline constexpr double kWorkingPerLevel = 4096.0 / 255.0;

struct PlaneNoise {
    double y = 0;  // deviations in working units
    double cb = 0;
    double cr = 0;
};

enum class Plane { Y, Cb, Cr };

// 0 for pictures narrower or lower than 2 pixels.
double EstimatePlaneNoise(const YcImage& image, Plane plane);
PlaneNoise EstimateNoise(const YcImage& image);

// The deviation, in 8-bit levels, of independent Gaussian noise added to
// each of R, G and B that gives luma noise of `luma_sigma` working units.
// Luma weighs R, G, B by the matrix's coefficients, so its noise is
// sigma * sqrt(kr^2 + kg^2 + kb^2): 0.668 for BT.601, 0.750 for BT.709; the
// mean of the two is used, as the matrix of the source is not known here.
double RgbLevelsFromLuma(double luma_sigma);

}  // namespace yc
