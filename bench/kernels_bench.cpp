// Every kernel of both plug-ins and every row loop of the colour conversion
// in every registered variant, timed on the kernel entries' typical inputs
// (tests/kernel_check), in nanoseconds per pixel. Benchmarks are named plugin/kernel/variant, followed by the input
// where an entry has several; a new row or slot appears here unasked.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>

#include "kernel_check/block_kernel_entries.h"
#include "kernel_check/colour_row_entries.h"
#include "kernel_check/line_kernel_entries.h"
#include "kernel_check/plugin_list.h"

namespace kernel_check {
namespace {

template <typename Kernels>
void Time(benchmark::State& state, KernelCall<Kernels>& call, const Kernels& kernels) {
    call.Reset();
    for (auto _ : state) {
        call.run(kernels);
        benchmark::ClobberMemory();
    }
    const double pixels = static_cast<double>(state.iterations()) * call.pixels;
    state.SetItemsProcessed(static_cast<int64_t>(pixels));
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Registry, typename Kernels>
void RegisterKernels(const std::string& plugin, const Registry& registry,
                     std::span<const KernelEntry<Kernels>> entries) {
    for (const KernelEntry<Kernels>& entry : entries)
        for (int row = 0; row < registry.size(); ++row) {
            const InputSet<Kernels> inputs = entry.bench_inputs();
            for (int i = 0; i < inputs.count; ++i) {
                auto call = std::make_shared<KernelCall<Kernels>>(inputs.make(i));
                const std::string name = plugin + "/" + entry.kernel + "/" + registry.isa(row).name +
                                         (call->input.empty() ? "" : "/" + call->input);
                const bool supported = registry.supported(row);
                // A slot left null runs the reference, which its own row times already.
                const bool ported = entry.ported(registry.registered(row));
                const Kernels kernels = registry.kernels(row);
                const char* isa = registry.isa(row).name;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    if (!supported)
                        state.SkipWithError((std::string(isa) + " is not supported by this processor").c_str());
                    else if (!ported)
                        state.SkipWithError((std::string("not ported to ") + isa + ": the reference runs").c_str());
                    else
                        Time(state, *call, kernels);
                });
            }
        }
}

const bool kRegistered = [] {
    ForEachKernelFamily([](auto family) { RegisterKernels(family.kName, family.Variants(), family.Entries()); });
    return true;
}();

}  // namespace
}  // namespace kernel_check
