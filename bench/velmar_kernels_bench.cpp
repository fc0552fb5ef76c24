// The smoother's line kernels, every variant, in nanoseconds per pixel
// (three samples) on rows of a 1920-pixel frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "velmar/diff_tables.h"
#include "velmar/line_kernels.h"

namespace velmar {
namespace {

// Each row holds 3 * kWidth samples, three per pixel.
constexpr int kWidth = 1920;

struct Fixture {
    std::vector<int16_t> rows[11];
    std::vector<int16_t> guide_rows[11];
    std::vector<int16_t> out = std::vector<int16_t>(3 * kWidth);
    std::vector<int32_t> diff = std::vector<int32_t>(kDiffTableEntries);
    std::vector<int32_t> kernel = std::vector<int32_t>(kSpatialKernelSize);
    // These pointers point into rows and guide_rows. A copied Fixture would keep pointing at the
    // original's buffers, so Run builds one in place and never copies it.
    const int16_t* taps[11];
    const int16_t* guide_taps[11];
    PassTables tables;

    Fixture(int modified, int radius) {
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 60.0);
        for (int k = 0; k < 11; ++k) {
            rows[k].resize(3 * kWidth);
            guide_rows[k].resize(3 * kWidth);
            for (int i = 0; i < 3 * kWidth; ++i) {
                // A rising ramp of one step per four samples plus noise with a spread of 60. For
                // example, sample 400 is about 2100. The guide has the same ramp with a quarter of
                // the noise.
                rows[k][static_cast<size_t>(i)] = static_cast<int16_t>(2000 + i / 4 + noise(rng));
                guide_rows[k][static_cast<size_t>(i)] = static_cast<int16_t>(2000 + i / 4 + noise(rng) / 4);
            }
            taps[k] = rows[k].data();
            guide_taps[k] = guide_rows[k].data();
        }
        BuildDiffTablesInto(DiffTableSettings{modified, 100, 100, radius, 1, 100}, diff.data(), kernel.data());
        // The kernels get base pointers offset by kDiffTableReach into the difference table and by
        // radius into the spatial kernel.
        tables = PassTables{diff.data() + kDiffTableReach, kernel.data() + radius, radius};
    }
};

enum Kernel { kFluxH, kFluxV, kGuidedH, kGuidedV, kBlurH, kBlurV };

void Run(benchmark::State& state, KernelVariant variant, Kernel which) {
    const LineKernels* k = KernelsFor(variant);
    if (k == nullptr) {
        state.SkipWithError("not supported by this CPU");
        return;
    }
    // Comes from the Arg registered for this benchmark. The blur benchmarks register 0.
    const int radius = static_cast<int>(state.range(0));
    // Only the guided kernels get tables built with the first setting at 1; all others get 0.
    Fixture f(which == kGuidedH || which == kGuidedV ? 1 : 0, radius);
    for (auto _ : state) {
        switch (which) {
            // Horizontal kernels take a length in pixels (kWidth), vertical ones in samples (3 *
            // kWidth). Both cover one 1920-pixel row.
            case kFluxH: k->flux_row_h(f.rows[0].data(), f.out.data(), kWidth, f.tables); break;
            case kFluxV: k->flux_row_v(f.taps, f.out.data(), 3 * kWidth, f.tables); break;
            case kGuidedH: k->guided_row_h(f.rows[0].data(), f.guide_rows[0].data(), f.out.data(), kWidth, f.tables); break;
            case kGuidedV: k->guided_row_v(f.taps, f.guide_taps, f.out.data(), 3 * kWidth, f.tables); break;
            case kBlurH: k->blur_row_h(f.rows[0].data(), f.out.data(), kWidth); break;
            case kBlurV: k->blur_row_v(f.taps, f.out.data(), 3 * kWidth); break;
        }
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    // Counts 1920 pixels per iteration. For example, a 9.6 µs iteration reports 5 ns per pixel.
    state.SetItemsProcessed(state.iterations() * kWidth);
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RegisterAll() {
    const struct {
        const char* name;
        Kernel kernel;
        // Whether the benchmark is swept over radii or given the single argument 0.
        bool radius;
    } kernels[] = {{"flux_row_h", kFluxH, true},     {"flux_row_v", kFluxV, true}, {"guided_row_h", kGuidedH, true},
                   {"guided_row_v", kGuidedV, true}, {"blur_row_h", kBlurH, false}, {"blur_row_v", kBlurV, false}};
    // Four radius kernels times three variants times three radii, plus two blurs times three
    // variants, makes 42 runs.
    for (const auto& kernel : kernels)
        for (KernelVariant variant : {KernelVariant::kScalar, KernelVariant::kSse2, KernelVariant::kAvx2}) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string(kernel.name) + "/" + KernelVariantName(variant)).c_str(),
                [variant, which = kernel.kernel](benchmark::State& state) { Run(state, variant, which); });
            if (kernel.radius)
                b->Arg(1)->Arg(3)->Arg(5)->ArgName("radius");
            else
                b->Arg(0);
        }
}

// Forces RegisterAll to run during static initialisation.
const bool kRegistered = (RegisterAll(), true);

}  // namespace
}  // namespace velmar
