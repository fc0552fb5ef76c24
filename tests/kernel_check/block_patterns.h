// Contents of 8x8 blocks as the block kernels meet them, each pattern
// scaled to a value range: random, noise around a level, the extremes, the
// extremes alternating, a two-value checkerboard, one flat value, a ramp
// and a single impulse.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "tessolve/block.h"

namespace kernel_check {

enum class BlockPattern { kRandom, kNoise, kExtreme, kAlternating, kCheckerboard, kEqual, kRamp, kImpulse };

inline constexpr BlockPattern kBlockPatterns[] = {
    BlockPattern::kRandom,       BlockPattern::kNoise, BlockPattern::kExtreme, BlockPattern::kAlternating,
    BlockPattern::kCheckerboard, BlockPattern::kEqual, BlockPattern::kRamp,    BlockPattern::kImpulse};
inline constexpr int kBlockPatternCount = static_cast<int>(std::size(kBlockPatterns));

const char* PatternName(BlockPattern pattern);

// 64 values in [lo, hi] laid out by `pattern`; element 8 * r + c is row r, column c.
std::vector<int32_t> PatternValues(BlockPattern pattern, int32_t lo, int32_t hi, std::mt19937& rng);

tessolve::Block8x8 PatternBlock(BlockPattern pattern, int32_t lo, int32_t hi, std::mt19937& rng);

}  // namespace kernel_check
