// The vector kernels compute shrink-table entries by arithmetic instead of
// reading them. Here every such kernel this processor runs is held to the
// table for every setting of the controls:
//   - the garrote's quotient, the only part of the rule that is not a
//     compare or a subtraction, depends on the strength and |c| alone; it
//     is checked for every strength of the controls and every coefficient
//     of the table's reach, with keeping switched off so that every
//     coefficient past the zero zone takes it;
//   - for every (mode, threshold, strength) the coefficients around each
//     zone edge, worked out here from the settings, and a seeded sample of
//     the rest.
// The kernels get a poisoned table, so that an entry read instead of
// computed shows; the expected values are the rule's, as the table holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tessolve/block_kernels.h"
#include "tessolve/shrink_table.h"

namespace tessolve {
namespace {

constexpr int32_t kControlMax = 1500;  // threshold and strength run over 0..1500
constexpr int32_t kReach = kShrinkTableReach;

// A table no build writes: every entry is a value the rule never gives.
const int32_t* PoisonedCentre() {
    static const std::vector<int32_t> table(kShrinkTableEntries, std::numeric_limits<int32_t>::min());
    return table.data() + kReach;
}

struct Variant {
    std::string name;
    void (*shrink_block)(Block8x8*, const ShrinkLookup&);
};

// Every supported row with a shrink kernel of its own.
std::vector<Variant> ShrinkVariants() {
    std::vector<Variant> variants;
    const BlockKernelRegistry& registry = BlockKernelVariants();
    for (int row = 1; row < registry.size(); ++row)
        if (registry.supported(row) && registry.registered(row).shrink_block != nullptr)
            variants.push_back({registry.isa(row).name, registry.registered(row).shrink_block});
    return variants;
}

// Runs `check(first, last)` over [0, count) split between threads and
// returns the first failure any of them reports.
template <typename Check>
std::optional<std::string> InParallel(int count, Check check) {
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::optional<std::string>> failures(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(
            [&, t] { failures[static_cast<size_t>(t)] = check(count * t / threads, count * (t + 1) / threads); });
    for (std::thread& thread : pool) thread.join();
    for (const auto& failure : failures)
        if (failure) return failure;
    return std::nullopt;
}

// Shrinks `coefficients` (up to 63, the AC positions; the DC coefficient is
// 0) with every variant and compares each with the rule.
std::optional<std::string> CheckCoefficients(const std::vector<Variant>& variants, const ShrinkSettings& s,
                                             const int32_t* coefficients, int count) {
    const ShrinkLookup lookup = ShrinkLookupOf(PoisonedCentre(), s);
    Block8x8 in{};
    for (int i = 0; i < count; ++i) in.v[i + 1] = coefficients[i];
    int32_t want[64] = {};
    for (int i = 1; i <= count; ++i) want[i] = ShrinkCoefficient(s, in.v[i]);
    for (const Variant& variant : variants) {
        Block8x8 block = in;
        variant.shrink_block(&block, lookup);
        for (int i = 1; i <= count; ++i) {
            if (block.v[i] == want[i]) continue;
            std::ostringstream message;
            message << variant.name << ", mode " << s.mode << ", threshold " << s.threshold << ", strength "
                    << s.strength << ": coefficient " << in.v[i] << " gives " << block.v[i] << ", the table "
                    << want[i];
            return message.str();
        }
    }
    return std::nullopt;
}

TEST(ShrinkArithmetic, GarroteQuotientOfEveryStrengthAndCoefficient) {
    const std::vector<Variant> variants = ShrinkVariants();
    if (variants.empty()) GTEST_SKIP() << "no vector shrink kernel runs on this processor";
    const std::optional<std::string> failure = InParallel(kControlMax + 1, [&](int first, int last) {
        std::vector<int32_t> coefficients;
        for (int32_t c = 1; c <= kReach; ++c) {
            coefficients.push_back(c);
            coefficients.push_back(-c);
        }
        coefficients.push_back(0);
        for (int32_t strength = first; strength < last; ++strength) {
            const ShrinkSettings s{1, 0, strength};
            for (size_t i = 0; i < coefficients.size(); i += 63) {
                const int count = static_cast<int>(std::min<size_t>(63, coefficients.size() - i));
                if (auto f = CheckCoefficients(variants, s, coefficients.data() + i, count)) return f;
            }
        }
        return std::optional<std::string>{};
    });
    EXPECT_FALSE(failure) << *failure;
}

// The smallest a >= 0 with a * a >= n, and the largest with a * a <= n, by
// stepping from a floating-point estimate.
int32_t CeilRoot(int64_t n) {
    int64_t a = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (a > 0 && (a - 1) * (a - 1) >= n) --a;
    while (a * a < n) ++a;
    return static_cast<int32_t>(a);
}

int32_t FloorRoot(int64_t n) {
    int64_t a = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (a * a > n) --a;
    while ((a + 1) * (a + 1) <= n) ++a;
    return static_cast<int32_t>(a);
}

TEST(ShrinkArithmetic, EverySettingAroundItsZoneEdges) {
    const std::vector<Variant> variants = ShrinkVariants();
    if (variants.empty()) GTEST_SKIP() << "no vector shrink kernel runs on this processor";
    constexpr int kPerMode = (kControlMax + 1) * (kControlMax + 1);
    const std::optional<std::string> failure = InParallel(2 * kPerMode, [&](int first, int last) {
        std::vector<int32_t> coefficients;
        for (int index = first; index < last; ++index) {
            const int32_t mode = index / kPerMode;
            const int32_t threshold = index % kPerMode / (kControlMax + 1);
            const int32_t strength = index % (kControlMax + 1);
            // Magnitudes from which coefficients are kept, and up to which
            // they are zeroed.
            const int32_t keep = mode == 0 ? threshold : CeilRoot(100 * static_cast<int64_t>(threshold));
            const int32_t zero = mode == 0 ? strength : FloorRoot(100 * static_cast<int64_t>(strength));
            coefficients.clear();
            for (const int32_t edge : {keep, zero + 1, 0, kReach - 2})
                for (int32_t a = edge - 2; a <= edge + 2; ++a)
                    if (a >= 0 && a <= kReach) {
                        coefficients.push_back(a);
                        coefficients.push_back(-a);
                    }
            // The rest: magnitudes between the edges, then anywhere, from a
            // generator cheap enough to seed for every setting.
            uint64_t state = static_cast<uint64_t>(index);
            const auto next = [&state](int32_t lo, int32_t hi) {
                state = state * 6364136223846793005u + 1442695040888963407u;
                return lo + static_cast<int32_t>((state >> 33) % static_cast<uint64_t>(hi - lo + 1));
            };
            const int32_t lo = std::min(zero + 1, keep), hi = std::max(zero + 1, keep);
            while (coefficients.size() < 48) coefficients.push_back(next(lo, hi) * (next(0, 1) != 0 ? 1 : -1));
            while (coefficients.size() < 63) coefficients.push_back(next(-kReach, kReach));
            if (auto f = CheckCoefficients(variants, {mode, threshold, strength}, coefficients.data(), 63)) return f;
        }
        return std::optional<std::string>{};
    });
    EXPECT_FALSE(failure) << *failure;
}

}  // namespace
}  // namespace tessolve
