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

void BuildShrinkTableInto(const ShrinkSettings& settings, int32_t* table) {
    for (int32_t c = -kShrinkTableReach; c <= kShrinkTableReach; ++c)
        table[c + kShrinkTableReach] = ShrinkCoefficient(settings, c);
}

}  // namespace tessolve
