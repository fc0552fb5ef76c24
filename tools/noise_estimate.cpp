#include "tools/noise_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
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

// The sample range of a plane in working units; blocks within a level of
// either end hold clipped noise.
struct SampleRange {
    int32_t low;
    int32_t high;
};

SampleRange RangeOf(Plane plane) {
    constexpr int32_t kMargin = 16;
    if (plane == Plane::Y) return {0 + kMargin, 4096 - kMargin};
    return {-2048 + kMargin, 2048 - kMargin};
}

// sqrt(kr^2 + kg^2 + kb^2) of BT.601 (0.299, 0.587, 0.114) and of BT.709
// (0.2126, 0.7152, 0.0722), averaged.
constexpr double kLumaNoisePerChannel = (0.66826 + 0.74962) / 2;

constexpr int32_t kCells = kNoiseBlock / 2;  // 2x2 cells per block side
constexpr double kFlattestShare = 0.1;

struct Block {
    double structure = 0;                             // energy of everything but the finest diagonal
    double lowest_rgb = 0;                            // the lowest of the block's mean R, G and B
    double highest_rgb = 0;                           // and the highest, in working units
    std::array<int32_t, kCells * kCells> diagonal{};  // |a - b - c + d|, twice the coefficient
};

// Fills `block` from the block whose top-left pixel is (x0, y0); false for
// a constant or clipped block.
bool ReadBlock(const YcImage& image, Plane plane, int32_t x0, int32_t y0, Block& block) {
    const SampleRange range = RangeOf(plane);
    int32_t low = Sample(image.row(y0)[x0], plane);
    int32_t high = low;
    // Twice the cells' averages, for the coarser level.
    std::array<int32_t, kCells * kCells> sums{};
    int64_t luma = 0, cb = 0, cr = 0;
    double structure = 0;
    for (int32_t cy = 0; cy < kCells; ++cy) {
        const PixelYC* top = image.row(y0 + 2 * cy) + x0;
        const PixelYC* bottom = image.row(y0 + 2 * cy + 1) + x0;
        for (int32_t cx = 0; cx < kCells; ++cx) {
            const int32_t a = Sample(top[2 * cx], plane);
            const int32_t b = Sample(top[2 * cx + 1], plane);
            const int32_t c = Sample(bottom[2 * cx], plane);
            const int32_t d = Sample(bottom[2 * cx + 1], plane);
            for (const PixelYC* pixel : {top + 2 * cx, top + 2 * cx + 1, bottom + 2 * cx, bottom + 2 * cx + 1}) {
                luma += pixel->y;
                cb += pixel->cb;
                cr += pixel->cr;
            }
            low = std::min({low, a, b, c, d});
            high = std::max({high, a, b, c, d});
            const double horizontal = (a + b - c - d) / 2.0;
            const double vertical = (a - b + c - d) / 2.0;
            structure += horizontal * horizontal + vertical * vertical;
            block.diagonal[static_cast<size_t>(cy * kCells + cx)] = std::abs(a - b - c + d);
            sums[static_cast<size_t>(cy * kCells + cx)] = a + b + c + d;
        }
    }
    if (low == high || low < range.low || high > range.high) return false;
    // The coarser level: the three details of each 2x2 group of cell sums,
    // scaled so that noise of deviation sigma gives deviation sigma.
    for (int32_t gy = 0; gy < kCells; gy += 2)
        for (int32_t gx = 0; gx < kCells; gx += 2) {
            const double a = sums[static_cast<size_t>(gy * kCells + gx)] / 2.0;
            const double b = sums[static_cast<size_t>(gy * kCells + gx + 1)] / 2.0;
            const double c = sums[static_cast<size_t>((gy + 1) * kCells + gx)] / 2.0;
            const double d = sums[static_cast<size_t>((gy + 1) * kCells + gx + 1)] / 2.0;
            const double details[] = {(a + b - c - d) / 2, (a - b + c - d) / 2, (a - b - c + d) / 2};
            for (double detail : details) structure += detail * detail;
        }
    block.structure = structure;
    // BT.601 back to RGB, close enough to tell where a channel is clipped.
    constexpr double kPixels = kNoiseBlock * kNoiseBlock;
    const double y = static_cast<double>(luma) / kPixels;
    const double red = y + 1.402 * static_cast<double>(cr) / kPixels;
    const double blue = y + 1.772 * static_cast<double>(cb) / kPixels;
    const double green = (y - 0.299 * red - 0.114 * blue) / 0.587;
    block.lowest_rgb = std::min({red, green, blue});
    block.highest_rgb = std::max({red, green, blue});
    return true;
}

// The median diagonal magnitude over the flattest of `blocks`, which it
// reorders; the count it rests on goes to `used`.
double FlattestNoise(std::vector<Block>& blocks, int64_t& used_count) {
    // The flattest tenth, but no fewer than a confident count where the
    // picture has them: small pictures have few blocks to choose from.
    const size_t used =
        std::max({static_cast<size_t>(1), std::min(blocks.size(), static_cast<size_t>(kConfidentBlocks)),
                  static_cast<size_t>(kFlattestShare * static_cast<double>(blocks.size()))});
    std::nth_element(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(used - 1), blocks.end(),
                     [](const Block& a, const Block& b) { return a.structure < b.structure; });
    std::vector<int32_t> magnitudes;
    magnitudes.reserve(used * kCells * kCells);
    for (size_t i = 0; i < used; ++i)
        magnitudes.insert(magnitudes.end(), blocks[i].diagonal.begin(), blocks[i].diagonal.end());
    const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
    std::nth_element(magnitudes.begin(), middle, magnitudes.end());
    double median = *middle;
    if (magnitudes.size() % 2 == 0) {
        // The mean of the two middle values: the lower one is the largest below.
        const int32_t lower = *std::max_element(magnitudes.begin(), middle);
        median = (median + lower) / 2;
    }
    used_count = static_cast<int64_t>(used);
    return median / 2 / 0.6745;
}

}  // namespace

PlaneEstimate EstimatePlane(const YcImage& image, Plane plane) {
    std::vector<Block> blocks;
    Block block;
    for (int32_t y0 = 0; y0 + kNoiseBlock <= image.height(); y0 += kNoiseBlock)
        for (int32_t x0 = 0; x0 + kNoiseBlock <= image.width(); x0 += kNoiseBlock)
            if (ReadBlock(image, plane, x0, y0, block)) blocks.push_back(block);
    PlaneEstimate estimate;
    estimate.blocks_with_content = static_cast<int64_t>(blocks.size());
    if (blocks.empty()) return estimate;
    estimate.sigma = FlattestNoise(blocks, estimate.blocks_used);
    // Noise added to R, G and B is clipped at their ends, and flat areas are
    // often dark or bright: measured again without blocks whose mean colour
    // lies within two deviations of either end (RGB noise is about 1.4 times
    // the plane's), where enough blocks remain.
    const double margin = 2 * 1.4 * estimate.sigma;
    std::vector<Block> unclipped;
    for (const Block& candidate : blocks)
        if (candidate.lowest_rgb >= margin && candidate.highest_rgb <= 4096 - margin) unclipped.push_back(candidate);
    if (static_cast<int64_t>(unclipped.size()) >= 4 * kConfidentBlocks)
        estimate.sigma = FlattestNoise(unclipped, estimate.blocks_used);
    return estimate;
}

double EstimatePlaneNoise(const YcImage& image, Plane plane) { return EstimatePlane(image, plane).sigma; }

PlaneNoise EstimateNoise(const YcImage& image) {
    const PlaneEstimate y = EstimatePlane(image, Plane::Y);
    return PlaneNoise{y.sigma, EstimatePlaneNoise(image, Plane::Cb), EstimatePlaneNoise(image, Plane::Cr),
                      y.blocks_used, y.blocks_with_content};
}

bool MostlyEmpty(const PlaneNoise& noise, int32_t width, int32_t height) {
    const int64_t blocks = static_cast<int64_t>(width / kNoiseBlock) * (height / kNoiseBlock);
    return noise.blocks_used < kConfidentBlocks && 2 * noise.blocks_with_content < blocks;
}

namespace {

// The value below and above which lie at most half the weight.
double WeightedMedian(std::vector<std::pair<double, int64_t>> values) {
    std::sort(values.begin(), values.end());
    int64_t total = 0;
    for (const auto& value : values) total += value.second;
    if (total == 0) return values[values.size() / 2].first;
    int64_t below = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        below += values[i].second;
        if (2 * below > total) return values[i].first;
        // Exactly half below: midway to the next value.
        if (2 * below == total) return (values[i].first + values[i + 1].first) / 2;
    }
    return values.back().first;
}

}  // namespace

PlaneNoise CombineEstimates(const std::vector<PlaneNoise>& estimates) {
    PlaneNoise combined;
    if (estimates.empty()) return combined;
    std::vector<std::pair<double, int64_t>> y, cb, cr;
    for (const PlaneNoise& estimate : estimates) {
        y.emplace_back(estimate.y, estimate.blocks_used);
        cb.emplace_back(estimate.cb, estimate.blocks_used);
        cr.emplace_back(estimate.cr, estimate.blocks_used);
        combined.blocks_used += estimate.blocks_used;
        combined.blocks_with_content += estimate.blocks_with_content;
    }
    combined.y = WeightedMedian(std::move(y));
    combined.cb = WeightedMedian(std::move(cb));
    combined.cr = WeightedMedian(std::move(cr));
    return combined;
}

double RgbLevelsFromLuma(double luma_sigma) { return luma_sigma / kWorkingPerLevel / kLumaNoisePerChannel; }

}  // namespace yc
