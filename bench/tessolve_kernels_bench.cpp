// The denoiser's per-block kernels, every variant, in nanoseconds per
// 8x8 block of three planes (and per pixel: one block covers 64).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "tessolve/block_kernels.h"
#include "tessolve/shrink_table.h"

namespace tessolve {
namespace {

// Selects the single kernel call that each timed iteration makes. RegisterAll pairs each value
// with the name shown in the results.
enum Kernel { kLoad, kWht, kForwardDct, kInverseDct, kShrink, kAccumulate, kAccumulateRow };

struct Fixture {
    // With the row stride of 3 * 64 samples passed to the kernels below, these 1536 samples are
    // exactly eight such rows.
    std::vector<int16_t> samples = std::vector<int16_t>(3 * 64 * 8);  // eight 8-row strips of 64 pixels
    std::vector<int16_t> out = std::vector<int16_t>(samples.size());
    // The lookup below points kShrinkTableReach entries into this table rather than at its start.
    std::vector<int32_t> table = std::vector<int32_t>(kShrinkTableEntries);
    Block8x8 y{}, cb{}, cr{};
    ShrinkLookup lookup{};

    Fixture() {
        // A fixed seed gives every variant and every run the same samples: about 2000 with a
        // spread of 80.
        std::mt19937 rng(9);
        std::normal_distribution<double> noise(0.0, 80.0);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(2000 + noise(rng));
        // These three settings must match those given to ShrinkSettings on the next line.
        BuildShrinkTableInto(1, 200, 50, table.data());
        lookup = ShrinkLookup{table.data() + kShrinkTableReach, ShrinkSettings{1, 200, 50}};
        // Every variant starts from the coefficients of the scalar load and forward DCT, so each
        // one shrinks and inverts the same input.
        kScalarKernels.load_block(samples.data(), 3 * 64, &y, &cb, &cr);
        kScalarKernels.forward_dct_ycbcr(&y, &cb, &cr);
    }
};

void Run(benchmark::State& state, KernelVariant variant, Kernel which) {
    // A null result means this processor cannot run the variant. The benchmark is then reported as
    // skipped rather than timed.
    const BlockKernels* k = KernelsFor(variant);
    if (k == nullptr) {
        state.SkipWithError("not supported by this CPU");
        return;
    }
    Fixture f;
    // This snapshot is taken before any timed call changes the blocks.
    const Block8x8 coefficients[3] = {f.y, f.cb, f.cr};
    for (auto _ : state) {
        switch (which) {
            case kLoad: k->load_block(f.samples.data(), 3 * 64, &f.y, &f.cb, &f.cr); break;
            case kWht: k->wht_ycbcr(&f.y, &f.cb, &f.cr); break;
            case kForwardDct: k->forward_dct_ycbcr(&f.y, &f.cb, &f.cr); break;
            case kInverseDct:
                f.y = coefficients[0];  // keep the values bounded from one run to the next
                k->inverse_dct_ycbcr(&f.y, &f.cb, &f.cr);
                break;
            case kShrink:
                // Shrinks all three planes in place, each time on the previous iteration's output.
                // One iteration therefore counts as one block of three planes.
                k->shrink_block(&f.y, f.lookup);
                k->shrink_block(&f.cb, f.lookup);
                k->shrink_block(&f.cr, f.lookup);
                break;
            case kAccumulate: k->accumulate_block(&f.y, &f.cb, &f.cr, f.out.data(), 3 * 64, 16385); break;
            case kAccumulateRow: k->accumulate_row(f.samples.data(), f.out.data(), 3 * 64, 16385); break;
        }
        // Without these two calls, the compiler could drop kernel calls whose results are never
        // read.
        benchmark::DoNotOptimize(&f.y);
        benchmark::ClobberMemory();
    }
    // accumulate_row handles 64 pixels per call, like one block.
    state.counters["ns_per_block"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // kIsRate with kInvert turns a count per second into time per count. For example, a 640 ns
    // iteration gives 10 ns per pixel.
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * 64,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RegisterAll() {
    const struct {
        const char* name;
        Kernel kernel;
    } kernels[] = {{"load_block", kLoad},           {"wht_ycbcr", kWht},
                   {"forward_dct_ycbcr", kForwardDct}, {"inverse_dct_ycbcr", kInverseDct},
                   {"shrink_block_x3", kShrink},     {"accumulate_block", kAccumulate},
                   {"accumulate_row_64", kAccumulateRow}};
    // Seven kernels for each of three variants makes 21 benchmarks, named kernel/variant. Variants
    // the processor lacks are still registered and skip themselves in Run.
    for (const auto& kernel : kernels)
        for (KernelVariant variant : {KernelVariant::kScalar, KernelVariant::kSse2, KernelVariant::kAvx2})
            benchmark::RegisterBenchmark((std::string(kernel.name) + "/" + KernelVariantName(variant)).c_str(),
                                         [variant, which = kernel.kernel](benchmark::State& state) {
                                             Run(state, variant, which);
                                         });
}

// Runs RegisterAll during static initialisation, before the benchmark main lists or runs anything.
// The bool exists only to force that call.
const bool kRegistered = (RegisterAll(), true);

}  // namespace
}  // namespace tessolve
