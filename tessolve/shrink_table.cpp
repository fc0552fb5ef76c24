#include "tessolve/shrink_table.h"

namespace tessolve {

int32_t ShrinkCoefficient(const ShrinkSettings& settings, int64_t c) {
    if (settings.mode == 0) {
        const int64_t magnitude = c < 0 ? -c : c;
        if (settings.threshold != 0 && magnitude >= settings.threshold) return static_cast<int32_t>(c);
        if (c > settings.strength) return static_cast<int32_t>(c - settings.strength);
        if (c < -static_cast<int64_t>(settings.strength)) return static_cast<int32_t>(c + settings.strength);
        return 0;
    }
    // Garrote c - lambda^2 / c with lambda^2 = 100 * strength; both tests
    // compare squares so that no square root is needed.
    const int64_t q = c * c;
    const int64_t keep_level = 100 * static_cast<int64_t>(settings.threshold);
    const int64_t lambda_squared = 100 * static_cast<int64_t>(settings.strength);
    if (settings.threshold != 0 && q >= keep_level) return static_cast<int32_t>(c);
    if (q > lambda_squared) return static_cast<int32_t>((q - lambda_squared) / c);
    return 0;
}

namespace {

// floor(sqrt(n)) for 0 <= n < 2^62, by bisection: plain integer arithmetic,
// so that no library square root and no rounding enters.
int64_t FloorSqrt(int64_t n) {
    int64_t lo = 0, hi = int64_t{1} << 31;  // lo * lo <= n < hi * hi
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (mid * mid <= n)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

int64_t CeilSqrt(int64_t n) {
    const int64_t r = FloorSqrt(n);
    return r * r == n ? r : r + 1;
}

}  // namespace

ShrinkArithmetic ShrinkArithmeticOf(const ShrinkSettings& settings) {
    ShrinkArithmetic rule{};
    rule.form = kShrinkByTable;
    if (settings.threshold < 0 || settings.strength < 0 || settings.strength > kShrinkArithmeticStrengthLimit)
        return rule;
    // Past every coefficient of the reach: nothing is kept.
    constexpr int32_t kNever = kShrinkTableReach + 1;
    const int64_t lambda_squared = 100 * static_cast<int64_t>(settings.strength);
    rule.strength = settings.strength;
    // From 32 bits (the limit keeps it there): a 64-bit integer has no SSE2
    // conversion on 32-bit x86.
    rule.garrote_dividend = static_cast<float>(100 * settings.strength - 1);
    if (settings.mode == 0) {
        rule.form = kShrinkSoft;
        rule.keep_from = settings.threshold == 0 || settings.threshold > kNever ? kNever : settings.threshold;
        rule.zero_to = settings.strength;
    } else {
        // a * a >= 100 * threshold exactly when a >= ceil(sqrt(100 * threshold)),
        // and a * a <= 100 * strength when a <= floor(sqrt(100 * strength)).
        rule.form = kShrinkGarrote;
        const int64_t keep = CeilSqrt(100 * static_cast<int64_t>(settings.threshold));
        rule.keep_from = settings.threshold == 0 || keep > kNever ? kNever : static_cast<int32_t>(keep);
        rule.zero_to = static_cast<int32_t>(FloorSqrt(lambda_squared));
    }
    // Strength 0 leaves every coefficient as it is, in both modes; keeping
    // all also spares the garrote its quotient of -1 / a.
    if (settings.strength == 0) rule.keep_from = 0;
    return rule;
}

void BuildShrinkTableInto(const ShrinkSettings& settings, int32_t* table) {
    for (int32_t c = -kShrinkTableReach; c <= kShrinkTableReach; ++c)
        table[c + kShrinkTableReach] = ShrinkCoefficient(settings, c);
}

}  // namespace tessolve
