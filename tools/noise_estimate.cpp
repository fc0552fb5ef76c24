#include "tools/noise_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace yc {

namespace {

int16_t Sample(const PixelYC& pixel, Plane plane) {
    switch (plane) {
        case Plane::Y: return pixel.y;
        case Plane::Cb: return pixel.cb;
        case Plane::Cr: return pixel.cr;
    }
    return 0;
}

// sqrt(kr^2 + kg^2 + kb^2) of BT.601 (0.299, 0.587, 0.114) and of BT.709
// (0.2126, 0.7152, 0.0722), averaged.
constexpr double kLumaNoisePerChannel = (0.66826 + 0.74962) / 2;

}  // namespace

double EstimatePlaneNoise(const YcImage& image, Plane plane) {
    const int32_t blocks_x = image.width() / 2;
    const int32_t blocks_y = image.height() / 2;
    if (blocks_x == 0 || blocks_y == 0) return 0;
    // Twice the coefficient, kept whole: |a - b - c + d|.
    std::vector<int32_t> magnitudes;
    magnitudes.reserve(static_cast<size_t>(blocks_x) * static_cast<size_t>(blocks_y));
    for (int32_t by = 0; by < blocks_y; ++by) {
        const PixelYC* top = image.row(2 * by);
        const PixelYC* bottom = image.row(2 * by + 1);
        for (int32_t bx = 0; bx < blocks_x; ++bx) {
            const int32_t a = Sample(top[2 * bx], plane);
            const int32_t b = Sample(top[2 * bx + 1], plane);
            const int32_t c = Sample(bottom[2 * bx], plane);
            const int32_t d = Sample(bottom[2 * bx + 1], plane);
            magnitudes.push_back(std::abs(a - b - c + d));
        }
    }
    const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
    std::nth_element(magnitudes.begin(), middle, magnitudes.end());
    double median = *middle;
    if (magnitudes.size() % 2 == 0) {
        // The mean of the two middle values: the lower one is the largest below.
        const int32_t lower = *std::max_element(magnitudes.begin(), middle);
        median = (median + lower) / 2;
    }
    return median / 2 / 0.6745;
}

PlaneNoise EstimateNoise(const YcImage& image) {
    return PlaneNoise{EstimatePlaneNoise(image, Plane::Y), EstimatePlaneNoise(image, Plane::Cb),
                      EstimatePlaneNoise(image, Plane::Cr)};
}

double RgbLevelsFromLuma(double luma_sigma) { return luma_sigma / kWorkingPerLevel / kLumaNoisePerChannel; }

}  // namespace yc
