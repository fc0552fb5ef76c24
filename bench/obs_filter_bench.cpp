// The OBS filter on a live 1080p NV12 source: tessolve at its `moderate`
// preset (and, for comparison, `moderate-fast` and the defaults), the frame converted to the host's image, filtered and
// converted back in place, as the module's filter callback does it. Reports the wall time per frame (the latency the
// filter adds to the frame it filters) and the processor time the whole process spent per frame, on all its threads, as
// cores busy at 60 frames per second. "paced" hands a frame every 1/60 s, as a live source does, so that the threads'
// idle waiting is counted as it happens in OBS; "back_to_back" hands them as fast as they go.
//
// Live/... runs candidate live settings (a preset with some controls changed) paced, on 8 threads and on 2; Stages
// splits `moderate`'s processor time into the conversion to the host's image, the filter and the conversion back.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/filter_host.h"
#include "obs/frame_format.h"
#include "obs/live_filter.h"
#include "tools/filter_catalog.h"
#include "tools/filter_presets.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameSeconds = 1.0 / 60.0;

// The processor time of all the process's threads, to the nanosecond (the
// kernel's own account, not sampled at its ticks), so that stages of a few
// milliseconds can be told apart.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A camera-like picture: gradients and bars with Gaussian noise of about
// 10 levels, the noise `moderate` is tuned for.
struct Nv12Frame {
    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma;
    obs_source_frame frame{};
};

void Fill(Nv12Frame& owned) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 10.0);
    owned.luma.resize(static_cast<size_t>(kWidth) * kHeight);
    owned.chroma.resize(static_cast<size_t>(kWidth) * kHeight / 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double value = 40 + x / 12.0 + (y / 90 % 2) * 50 + noise(rng);
            owned.luma[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(std::clamp(value, 16.0, 235.0));
        }
    for (size_t i = 0; i < owned.chroma.size(); ++i)
        owned.chroma[i] = static_cast<uint8_t>(std::clamp(128 + noise(rng) / 2 + (i % 2 ? 20 : -15), 16.0, 240.0));
}

void Reset(Nv12Frame& owned, const Nv12Frame& source) {
    owned.luma = source.luma;
    owned.chroma = source.chroma;
    owned.frame = {};
    owned.frame.data[0] = owned.luma.data();
    owned.frame.data[1] = owned.chroma.data();
    owned.frame.linesize[0] = kWidth;
    owned.frame.linesize[1] = kWidth;
    owned.frame.width = kWidth;
    owned.frame.height = kHeight;
    owned.frame.format = VIDEO_FORMAT_NV12;
    owned.frame.full_range = false;
}

const yc::BuiltInFilter& Tessolve() {
    for (const yc::BuiltInFilter& filter : yc::BuiltInFilters())
        if (filter.name == "tessolve") return filter;
    throw std::runtime_error("no tessolve");
}

using Overrides = std::vector<std::pair<std::string_view, int32_t>>;

// The controls of a preset of tessolve ("" for the defaults), with
// `overrides` (alias, value) set over it.
std::vector<int32_t> PresetValues(const yc::BuiltInFilter& filter, std::string_view name,
                                  const Overrides& overrides = {}) {
    std::vector<int32_t> values;
    for (const pluginkit::Control& row : filter.controls) values.push_back(row.default_value);
    auto set = [&](std::string_view alias, int32_t value) {
        for (size_t i = 0; i < values.size(); ++i)
            if (alias == filter.controls[i].alias) values[i] = value;
    };
    for (const yc::FilterPreset& preset : yc::AllPresets()) {
        if (preset.filter != "tessolve" || preset.name != name) continue;
        for (const yc::PresetSetting& setting : preset.settings) set(setting.alias, setting.value);
    }
    for (const auto& [alias, value] : overrides) set(alias, value);
    return values;
}

void RunValues(benchmark::State& state, const std::vector<int32_t>& values, bool paced) {
    const int threads = static_cast<int>(state.range(0));
    yc::obs_filter::LiveFilter filter(Tessolve(), threads);
    filter.Configure(values, false);
    Nv12Frame source;
    Fill(source);
    Nv12Frame work;
    Reset(work, source);
    filter.Filter(work.frame);  // the conversion and tables are made once, before timing

    double filter_seconds = 0;
    int64_t frames = 0;
    const double cpu_start = ProcessCpuSeconds();
    const auto wall_start = std::chrono::steady_clock::now();
    auto next = wall_start;
    for (auto _ : state) {
        state.PauseTiming();
        Reset(work, source);
        if (paced) std::this_thread::sleep_until(next);
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        filter.Filter(work.frame);
        filter_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrameSeconds));
        ++frames;
    }
    // The copy that restores the source frame is the benchmark's own: about
    // 3 MB per frame, a fraction of a millisecond, counted here too.
    const double cpu_per_frame = (ProcessCpuSeconds() - cpu_start) / static_cast<double>(frames);
    state.counters["filter_ms"] = filter_seconds / static_cast<double>(frames) * 1e3;
    state.counters["cpu_ms_per_frame"] = cpu_per_frame * 1e3;
    state.counters["cores_at_60fps"] = cpu_per_frame / kFrameSeconds;
}

void Run(benchmark::State& state, const char* preset, bool paced) {
    RunValues(state, PresetValues(Tessolve(), preset), paced);
}

// Candidate live settings at the noise `moderate` is tuned for: its DCT at
// fewer grids, and the Walsh-Hadamard transform at as many grids.
void Live(benchmark::State& state, const char* preset, Overrides overrides) {
    RunValues(state, PresetValues(Tessolve(), preset, overrides), true);
}

// Where a paced `moderate` frame's processor time goes: the module's three
// steps run as it runs them (ycfilter's conversion, the filter's host with
// the preset applied), each timed on its own.
void Stages(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    yc::ColourTraits traits;
    traits.format = AV_PIX_FMT_NV12;
    traits.siting = AVCHROMA_LOC_LEFT;
    yc::ColourConverter converter(traits, kWidth, kHeight, threads);
    yc::FilterHost host(Tessolve().make(), threads);
    yc::CheckOrApplyPreset(host, "moderate");
    Nv12Frame source;
    Fill(source);
    Nv12Frame work;
    Reset(work, source);
    yc::YcImage image(kWidth, kHeight, yc::DefaultPitch(kWidth));
    AVFrame view = yc::obs_filter::ViewOf(work.frame, AV_PIX_FMT_NV12);
    converter.ToHost(view, image);
    host.ProcessFrame(image);
    converter.FromHost(image, view);

    double cpu[3] = {};
    int64_t frames = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        Reset(work, source);
        view = yc::obs_filter::ViewOf(work.frame, AV_PIX_FMT_NV12);
        std::this_thread::sleep_until(next);
        state.ResumeTiming();
        double mark = ProcessCpuSeconds();
        auto lap = [&](int stage) {
            const double now = ProcessCpuSeconds();
            cpu[stage] += now - mark;
            mark = now;
        };
        converter.ToHost(view, image);
        lap(0);
        host.ProcessFrame(image);
        lap(1);
        converter.FromHost(image, view);
        lap(2);
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrameSeconds));
        ++frames;
    }
    const double per_frame = 1e3 / static_cast<double>(frames);
    state.counters["to_host_cpu_ms"] = cpu[0] * per_frame;
    state.counters["filter_cpu_ms"] = cpu[1] * per_frame;
    state.counters["from_host_cpu_ms"] = cpu[2] * per_frame;
}

// The share of the conversion: NV12 to the host's image and back, without
// the filter, on as many threads.
void Conversion(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    yc::ColourTraits traits;
    traits.format = AV_PIX_FMT_NV12;
    traits.siting = AVCHROMA_LOC_LEFT;
    yc::ColourConverter converter(traits, kWidth, kHeight, threads);
    Nv12Frame source;
    Fill(source);
    Nv12Frame work;
    Reset(work, source);
    yc::YcImage image(kWidth, kHeight, yc::DefaultPitch(kWidth));
    int64_t frames = 0;
    const double cpu_start = ProcessCpuSeconds();
    for (auto _ : state) {
        AVFrame view = yc::obs_filter::ViewOf(work.frame, AV_PIX_FMT_NV12);
        converter.ToHost(view, image);
        converter.FromHost(image, view);
        ++frames;
    }
    const double cpu_per_frame = (ProcessCpuSeconds() - cpu_start) / static_cast<double>(frames);
    state.counters["cpu_ms_per_frame"] = cpu_per_frame * 1e3;
    state.counters["cores_at_60fps"] = cpu_per_frame / kFrameSeconds;
}

}  // namespace

BENCHMARK(Conversion)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, moderate_back_to_back, "moderate", false)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Run, moderate_paced, "moderate", true)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);
// The lighter settings, for comparison: a quarter of the grids, and the
// defaults (4 grids, Walsh-Hadamard).
BENCHMARK_CAPTURE(Run, moderate_fast_paced, "moderate-fast", true)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);
BENCHMARK_CAPTURE(Run, defaults_paced, "", true)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(Stages)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

// The candidates, named by transform and grids; each keeps `moderate`'s
// threshold, strength and mode.
#define YC_LIVE_CASE(name, ...)                                       \
    BENCHMARK_CAPTURE(Live, name, "moderate", Overrides{__VA_ARGS__}) \
        ->Arg(2)                                                      \
        ->Arg(8)                                                      \
        ->Unit(benchmark::kMillisecond)                               \
        ->UseRealTime()                                               \
        ->Iterations(60)
YC_LIVE_CASE(dct_12, {"n-shift", 12});
YC_LIVE_CASE(dct_8, {"n-shift", 8});
YC_LIVE_CASE(dct_4, {"n-shift", 4});
YC_LIVE_CASE(dct_2, {"n-shift", 2});
YC_LIVE_CASE(wht_12, {"n-shift", 12}, {"fht", 1}, {"dct", 0});
YC_LIVE_CASE(wht_8, {"n-shift", 8}, {"fht", 1}, {"dct", 0});
YC_LIVE_CASE(wht_4, {"n-shift", 4}, {"fht", 1}, {"dct", 0});
YC_LIVE_CASE(wht_2, {"n-shift", 2}, {"fht", 1}, {"dct", 0});

BENCHMARK_MAIN();
