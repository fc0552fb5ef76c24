// Reproducible test frames.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "frame/host_contract.h"
#include "pixel.h"  // PixelYC equality and printing, for the includers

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

// Every sample uniform in lo..hi, pixel after pixel, y then cb then cr.
inline std::vector<PixelYC> UniformNoise(int width, int height, uint32_t seed, int lo, int hi) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sample(lo, hi);
    std::vector<PixelYC> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int i = 0; i < width * height; ++i) {
        const int16_t y = static_cast<int16_t>(sample(rng));
        const int16_t cb = static_cast<int16_t>(sample(rng));
        pixels.push_back(PixelYC{y, cb, static_cast<int16_t>(sample(rng))});
    }
    return pixels;
}

}  // namespace yc::testing
