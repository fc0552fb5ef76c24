// Whole 1920x1080 frames through the built plug-ins and our host, as the
// editor runs them, with one thread and with all cores; and a plain frame
// copy as the memory-bandwidth yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/filter_host.h"
#include "host/plugin_library.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Fixed seed 7, so every setting and every run filters the same pixels. The first channel is a
// ramp along x with a 900 step on alternate 64-row bands; for example, x=0 and y=64 give 1900
// before noise. Noise has a deviation of 80 on the first channel and 40 on the other two.
std::vector<PixelYC> NoisyFrame() {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 80.0);
    std::vector<PixelYC> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = {
                static_cast<int16_t>(1000 + x + (y / 64 % 2) * 900 + noise(rng)),
                static_cast<int16_t>(-300 + y / 2 + noise(rng) / 2), static_cast<int16_t>(200 + noise(rng) / 2)};
    return pixels;
}

// The tracks and checks are (index, value) pairs handed to SetTrack and SetCheck before timing
// starts. Empty lists leave the plug-in at its defaults.
struct Setting {
    const char* name;
    const char* plugin;
    std::vector<std::pair<int, int>> tracks;
    std::vector<std::pair<int, int>> checks;
};

void RunFrames(benchmark::State& state, const Setting& setting) {
    // The thread count comes from the benchmark's Arg, either 1 or all cores.
    const int threads = static_cast<int>(state.range(0));
    yc::PluginLibrary library(setting.plugin);
    yc::FilterHost host(*library.descriptor(), threads);
    for (const auto& [index, value] : setting.tracks) host.SetTrack(index, value);
    for (const auto& [index, value] : setting.checks) host.SetCheck(index, value);
    const auto source = NoisyFrame();
    yc::YcImage image(kWidth, kHeight, kWidth);
    image.LoadPacked(source.data());
    host.ProcessFrame(image);  // builds the table
    for (auto _ : state) {
        // ProcessFrame filters the image in place, so each frame is reloaded with the timer
        // paused. Without this, every iteration would filter the previous output instead of the
        // same noisy input.
        state.PauseTiming();
        image.LoadPacked(source.data());
        state.ResumeTiming();
        host.ProcessFrame(image);
        benchmark::ClobberMemory();
    }
    // kIsRate divides the iteration count by the measured seconds, which gives frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void FrameCopy(benchmark::State& state) {
    yc::YcImage a(kWidth, kHeight, kWidth), b(kWidth, kHeight, kWidth);
    a.LoadPacked(NoisyFrame().data());
    for (auto _ : state) {
        // Both images use a pitch of kWidth, so one memcpy of width times height pixels moves the
        // whole frame.
        std::memcpy(b.data(), a.data(), sizeof(PixelYC) * kWidth * kHeight);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Counts one frame's size per copy, not the read and write together.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(PixelYC)) * kWidth * kHeight);
}

}  // namespace

int main(int argc, char** argv) {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    static const Setting settings[] = {
        {"velmar/defaults", VELMAR_PLUGIN_PATH, {}, {}},
        {"velmar/guided_10_iterations", VELMAR_PLUGIN_PATH, {{2, 10}}, {{1, 1}}},
        {"velmar/guided_1_iteration", VELMAR_PLUGIN_PATH, {}, {{1, 1}}},
        {"tessolve/defaults", TESSOLVE_PLUGIN_PATH, {}, {}},
        {"tessolve/n_shift_64_dct", TESSOLVE_PLUGIN_PATH, {{0, 64}}, {{0, 0}}},
        {"drovane/defaults", DROVANE_PLUGIN_PATH, {}, {}},
        {"drovane/n_shift_64", DROVANE_PLUGIN_PATH, {{1, 64}}, {}},
    };
    for (const Setting& setting : settings) {
        // The lambda holds a reference to `setting`. This is valid because `settings` is static
        // and outlives the benchmark run.
        auto* b = benchmark::RegisterBenchmark(setting.name,
                                               [&setting](benchmark::State& state) { RunFrames(state, setting); });
        b->ArgName("threads")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        // The second Arg is added only when there is more than one core, so a one-core machine
        // does not time threads:1 twice.
        if (cores > 1) b->Arg(cores);
    }
    benchmark::RegisterBenchmark("frame_copy_1920x1080", FrameCopy)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
