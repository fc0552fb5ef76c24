// Runs one plug-in on a fuzzed frame: any geometry up to 300x300, any pitch
// >= width, any in-range controls, 1..16 threads, any samples, and one of the
// kernel variants this processor supports, chosen by the input. The frame
// goes through the frame driver with the reference kernels and with the
// chosen variant, each in a state of its own, and through the plug-in as our
// host drives it; all three must agree. AddressSanitizer guards the images
// (the padding past the width is poisoned, so even reading it is reported),
// the tables and everything else.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/filter_host.h"
#include "host/thread_pool.h"
#include "support/padded_frame.h"

namespace yc::fuzz {

inline void PoisonRows(const PixelYC* image, int32_t width, int32_t height, int32_t pitch, bool poison) {
    const size_t bytes = static_cast<size_t>(pitch - width) * sizeof(PixelYC);
    if (bytes == 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const PixelYC* start = image + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(width);
        if (poison)
            ASAN_POISON_MEMORY_REGION(start, bytes);
        else
            ASAN_UNPOISON_MEMORY_REGION(start, bytes);
    }
}

inline void PoisonPadding(const YcImage& image, bool poison) {
    PoisonRows(image.data(), image.width(), image.height(), image.pitch(), poison);
}

inline void PoisonPadding(const FrameInfo& frame, bool poison) {
    PoisonRows(frame.edit, frame.width, frame.height, frame.pitch, poison);
    PoisonRows(frame.scratch, frame.width, frame.height, frame.pitch, poison);
}

struct FuzzedRun {
    int32_t width, height, pitch;
    int threads;
    uint8_t variant;  // picks one of the supported variants besides the reference
    std::vector<int32_t> tracks, checks;
    std::vector<PixelYC> pixels;
};

inline FuzzedRun ConsumeRun(FuzzedDataProvider& in, const FilterDescriptor& d) {
    FuzzedRun run;
    // Mostly small frames, which run fast; one in eight up to 300 x 300.
    const int32_t side = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? 300 : 40;
    run.width = in.ConsumeIntegralInRange<int32_t>(1, side);
    run.height = in.ConsumeIntegralInRange<int32_t>(1, side);
    run.pitch = run.width + in.ConsumeIntegralInRange<int32_t>(0, 40);
    run.threads = in.ConsumeIntegralInRange<int>(1, 16);
    run.variant = in.ConsumeIntegral<uint8_t>();
    for (int i = 0; i < d.track_count; ++i)
        run.tracks.push_back(in.ConsumeIntegralInRange<int32_t>(d.track_minima[i], d.track_maxima[i]));
    for (int i = 0; i < d.check_count; ++i) run.checks.push_back(in.ConsumeBool() ? 1 : 0);
    // Samples: the rest of the input, repeated to fill the frame; some bytes
    // select the extremes so that they are common.
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    run.pixels.resize(static_cast<size_t>(run.width) * static_cast<size_t>(run.height));
    auto* samples = reinterpret_cast<int16_t*>(run.pixels.data());
    const size_t count = run.pixels.size() * 3;
    for (size_t i = 0; i < count; ++i) {
        if (bytes.size() < 2) {
            samples[i] = static_cast<int16_t>(i * 37 % 4096);
            continue;
        }
        const size_t at = (2 * i) % (bytes.size() - 1);
        const uint8_t selector = bytes[at];
        if (selector == 0xFF)
            samples[i] = 32767;
        else if (selector == 0xFE)
            samples[i] = -32768;
        else
            samples[i] = static_cast<int16_t>(selector << 8 | bytes[at + 1]);
    }
    return run;
}

// The controls as the host holds them after `run`'s were set (a radio group
// keeps one box on), in the form the plug-in's settings are read from.
struct HostControls {
    std::vector<int32_t> tracks, checks;
    FilterInstance instance{};

    HostControls(const FilterHost& host, const FilterDescriptor& d) {
        for (int i = 0; i < d.track_count; ++i) tracks.push_back(host.track(i));
        for (int i = 0; i < d.check_count; ++i) checks.push_back(host.check(i));
        instance.track = tracks.data();
        instance.check = checks.data();
    }
};

// The visible pixels of the image at `image`, row after row.
inline std::vector<PixelYC> Visible(const PixelYC* image, const FuzzedRun& run) {
    std::vector<PixelYC> out;
    for (int32_t y = 0; y < run.height; ++y) {
        const PixelYC* row = image + static_cast<size_t>(y) * static_cast<size_t>(run.pitch);
        out.insert(out.end(), row, row + run.width);
    }
    return out;
}

inline bool SamePixels(const std::vector<PixelYC>& a, const std::vector<PixelYC>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].y != b[i].y || a[i].cb != b[i].cb || a[i].cr != b[i].cr) return false;
    return true;
}

// The frame driver's result on `run` with one kernel set: both images,
// padding included, and the visible result.
struct DriverResult {
    int status;
    std::vector<PixelYC> images, result;
};

template <typename Kernels, typename Filter>
DriverResult RunDriver(const Filter& filter, const Kernels& kernels, const FilterInstance& controls,
                       const FuzzedRun& run, pluginkit::Executor exec) {
    yc::testing::PaddedFrame frame(run.width, run.height, run.pitch, yc::testing::kPaddingMarker);
    frame.Load(run.pixels);
    PoisonPadding(*frame.info(), true);
    const int status = filter(kernels, controls, frame.info(), exec);
    PoisonPadding(*frame.info(), false);
    return DriverResult{status, frame.Images(), Visible(frame.info()->edit, run)};
}

// One frame of `run` through the plug-in's callbacks; checks the padding.
inline std::vector<PixelYC> RunThroughHost(FilterHost& host, const FuzzedRun& run) {
    YcImage image(run.width, run.height, run.pitch);
    image.LoadPacked(run.pixels.data());
    host.ReserveScratch(run.width, run.height, run.pitch);
    PoisonPadding(image, true);
    PoisonPadding(host.scratch(), true);
    host.ProcessFrame(image);
    PoisonPadding(image, false);
    PoisonPadding(host.scratch(), false);
    std::vector<PixelYC> out(run.pixels.size());
    image.StorePacked(out.data());
    return out;
}

// `filter(kernels, controls, frame, exec)` runs the plug-in's frame driver
// with `kernels` in a fresh state and returns the driver's result.
template <typename Registry, typename Filter>
int FuzzPlugin(const FilterDescriptor& d, const uint8_t* data, size_t size, const Registry& registry,
               const Filter& filter) {
    FuzzedDataProvider in(data, size);
    const FuzzedRun run = ConsumeRun(in, d);
    FilterHost host(d, run.threads);
    for (size_t i = 0; i < run.tracks.size(); ++i) host.SetTrack(static_cast<int>(i), run.tracks[i]);
    for (size_t i = 0; i < run.checks.size(); ++i)
        if ((d.flag & kFlagRadioChecks) == 0 || run.checks[i] != 0) host.SetCheck(static_cast<int>(i), run.checks[i]);
    const HostControls controls(host, d);
    yc::ThreadPool pool(run.threads);

    const DriverResult reference = RunDriver(filter, registry.reference(), controls.instance, run, pool.executor());
    if (reference.status != 1) std::abort();  // the driver refused an ordinary frame

    std::vector<int> variants;
    for (int row = 1; row < registry.size(); ++row)
        if (registry.supported(row)) variants.push_back(row);
    if (!variants.empty()) {
        const int row = variants[run.variant % variants.size()];
        const DriverResult got = RunDriver(filter, registry.kernels(row), controls.instance, run, pool.executor());
        if (got.status != reference.status || !SamePixels(got.images, reference.images))
            std::abort();  // a variant differs from the reference
    }

    if (!SamePixels(RunThroughHost(host, run), reference.result)) std::abort();  // the plug-in differs from its driver
    return 0;
}

}  // namespace yc::fuzz
