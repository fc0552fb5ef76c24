// Reproducible test frames.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "frame/host_contract.h"

namespace yc::testing {

// Smooth gradients plus noise, with a few extreme samples mixed in, so that
// both small and out-of-table differences occur.
inline std::vector<PixelYC> RandomFrame(int width, int height, uint32_t seed, int noise = 300) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    std::uniform_int_distribution<int> rare(0, 199);
    std::vector<PixelYC> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto sample = [&](int base) {
                const int pick = rare(rng);
                if (pick == 0) return int16_t{32767};
                if (pick == 1) return int16_t{-32768};
                return static_cast<int16_t>(base + jitter(rng));
            };
            pixels[static_cast<size_t>(y * width + x)] =
                PixelYC{sample(2048 + 40 * x - 30 * y), sample(-500 + 20 * y), sample(700 - 25 * x)};
        }
    return pixels;
}

}  // namespace yc::testing

// Pixel comparison for test expectations (found by argument-dependent lookup).
inline bool operator==(const PixelYC& a, const PixelYC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }
