/*
 * Fills 8x8 test blocks with one of eight value layouts bounded by `lo` and `hi`. Every random
 * choice comes from the caller's generator, so a seed reproduces a block. PatternValues builds 64
 * values in row-major order, PatternBlock copies them into a Block8x8, and PatternName labels each
 * pattern for reports.
 */
#include "kernel_check/block_patterns.h"

#include <cstring>

namespace kernel_check {

const char* PatternName(BlockPattern pattern) {
    switch (pattern) {
        case BlockPattern::kRandom: return "random";
        case BlockPattern::kNoise: return "noise";
        case BlockPattern::kExtreme: return "extreme";
        case BlockPattern::kAlternating: return "alternating";
        case BlockPattern::kCheckerboard: return "checkerboard";
        case BlockPattern::kEqual: return "flat";
        case BlockPattern::kRamp: return "ramp";
        case BlockPattern::kImpulse: return "impulse";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::vector<int32_t> PatternValues(BlockPattern pattern, int32_t lo, int32_t hi, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> any(lo, hi);
    const int64_t span = static_cast<int64_t>(hi) - lo;
    std::vector<int32_t> v(64);
    // a, b and impulse_at are drawn once per block, before the loop, so every cell of a flat,
    // checkerboard, noise or impulse block shares them.
    const int32_t a = any(rng), b = any(rng);
    const int32_t extremes[] = {lo, hi, 0, lo + 1, hi - 1};
    std::uniform_int_distribution<int> pick(0, 4), where(0, 63), jitter(-300, 300);
    const int impulse_at = where(rng);
    for (int i = 0; i < 64; ++i) {
        const int r = i / 8, c = i % 8;
        switch (pattern) {
            case BlockPattern::kRandom: v[i] = any(rng); break;
            case BlockPattern::kNoise: {
                // Noise centres on a/2 within ±300, clamped to [lo, hi]; with a = 700 and the
                // range -1024..1023, cells fall in 50..650.
                const int64_t s = static_cast<int64_t>(a / 2) + jitter(rng);
                v[i] = static_cast<int32_t>(s < lo ? lo : (s > hi ? hi : s));
                break;
            }
            case BlockPattern::kExtreme: v[i] = extremes[pick(rng)]; break;
            case BlockPattern::kAlternating: v[i] = (r + c) % 2 == 0 ? hi : lo; break;
            case BlockPattern::kCheckerboard: v[i] = (r + c) % 2 == 0 ? a : b; break;
            case BlockPattern::kEqual: v[i] = a; break;
            // r + c runs 0..14, so cell (0,0) is lo and (7,7) is hi; span is 64-bit so span * 14
            // cannot overflow. For 0..255, r + c = 7 gives 127.
            case BlockPattern::kRamp: v[i] = static_cast<int32_t>(lo + span * (r + c) / 14); break;
            // Every cell is 0 except one, which takes lo when a is negative and hi otherwise.
            case BlockPattern::kImpulse: v[i] = i == impulse_at ? (a < 0 ? lo : hi) : 0; break;
        }
    }
    return v;
}

tessolve::Block8x8 PatternBlock(BlockPattern pattern, int32_t lo, int32_t hi, std::mt19937& rng) {
    tessolve::Block8x8 block;
    const std::vector<int32_t> v = PatternValues(pattern, lo, hi, rng);
    std::memcpy(block.v, v.data(), sizeof(block.v));
    return block;
}

}  // namespace kernel_check
