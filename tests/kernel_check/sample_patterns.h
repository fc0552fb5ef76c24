// Rows of interleaved 16-bit samples as the line kernels meet them: any
// value, small noise around a level, the extremes, and the extremes
// alternating from pixel to pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kernel_check {

enum class SamplePattern { kRandom, kNoise, kExtreme, kAlternating };

inline constexpr SamplePattern kSamplePatterns[] = {SamplePattern::kRandom, SamplePattern::kNoise,
                                                    SamplePattern::kExtreme, SamplePattern::kAlternating};

const char* PatternName(SamplePattern pattern);

// `count` samples laid out by `pattern`; three samples make one pixel.
std::vector<int16_t> PatternSamples(SamplePattern pattern, size_t count, std::mt19937& rng);

}  // namespace kernel_check
