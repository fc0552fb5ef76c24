/*
 * Names each sample pattern and generates a row for it from the caller's generator; only the
 * random, noise and extreme patterns draw from it, so alternating rows leave the generator's state
 * untouched.
 */
#include "kernel_check/sample_patterns.h"

namespace kernel_check {

const char* PatternName(SamplePattern pattern) {
    switch (pattern) {
        case SamplePattern::kRandom: return "random";
        case SamplePattern::kNoise: return "noise";
        case SamplePattern::kExtreme: return "extreme";
        case SamplePattern::kAlternating: return "alternating";
    }
    return "?";
}

std::vector<int16_t> PatternSamples(SamplePattern pattern, size_t count, std::mt19937& rng) {
    std::vector<int16_t> v(count);
    std::uniform_int_distribution<int> any(-32768, 32767), small(-200, 200), pick(0, 3);
    const int16_t extremes[] = {32767, -32768, 0, -32767};
    for (size_t i = 0; i < count; ++i) {
        switch (pattern) {
            case SamplePattern::kRandom: v[i] = static_cast<int16_t>(any(rng)); break;
            // Noise lies between 1800 and 2200.
            case SamplePattern::kNoise: v[i] = static_cast<int16_t>(2000 + small(rng)); break;
            case SamplePattern::kExtreme: v[i] = extremes[pick(rng)]; break;
            // Flips every three samples, once per pixel: samples 0 to 2 are 32767, 3 to 5 are
            // -32768.
            case SamplePattern::kAlternating: v[i] = (i / 3) % 2 == 0 ? int16_t{32767} : int16_t{-32768}; break;
        }
    }
    return v;
}

}  // namespace kernel_check
