// Runs one plug-in through our host on a fuzzed frame: any geometry up to
// 300x300, any pitch >= width, any in-range controls, 1..16 threads, any
// samples. AddressSanitizer guards the images (the padding past the width
// is poisoned, so even reading it is reported), the tables and everything
// else; every kernel variant must give the scalar reference's frame.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/filter_host.h"

namespace yc::fuzz {

inline void PoisonPadding(const YcImage& image, bool poison) {
    for (int32_t y = 0; y < image.height(); ++y) {
        const PixelYC* start = image.row(y) + image.width();
        const size_t bytes = static_cast<size_t>(image.pitch() - image.width()) * sizeof(PixelYC);
        if (bytes == 0) continue;
        if (poison)
            ASAN_POISON_MEMORY_REGION(start, bytes);
        else
            ASAN_UNPOISON_MEMORY_REGION(start, bytes);
    }
}

struct FuzzedRun {
    int32_t width, height, pitch;
    int threads;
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

// One frame of `run` with the kernels currently selected; checks the padding.
inline std::vector<PixelYC> RunFrame(const FilterDescriptor& d, const FuzzedRun& run) {
    FilterHost host(d, run.threads);
    for (size_t i = 0; i < run.tracks.size(); ++i) host.SetTrack(static_cast<int>(i), run.tracks[i]);
    for (size_t i = 0; i < run.checks.size(); ++i)
        if ((d.flag & kFlagRadioChecks) == 0 || run.checks[i] != 0) host.SetCheck(static_cast<int>(i), run.checks[i]);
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

inline bool SamePixels(const std::vector<PixelYC>& a, const std::vector<PixelYC>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].y != b[i].y || a[i].cb != b[i].cb || a[i].cr != b[i].cr) return false;
    return a.size() == b.size();
}

// Runs the frame with the reference kernels and with every other variant
// `use(v)` can select (it returns false for variants the CPU lacks).
template <typename UseVariant>
int FuzzPlugin(const FilterDescriptor& d, const uint8_t* data, size_t size, int variant_count, UseVariant use) {
    FuzzedDataProvider in(data, size);
    const FuzzedRun run = ConsumeRun(in, d);
    use(0);
    const std::vector<PixelYC> reference = RunFrame(d, run);
    for (int v = 1; v < variant_count; ++v) {
        if (!use(v)) continue;
        if (!SamePixels(RunFrame(d, run), reference)) std::abort();  // a variant differs from the reference
    }
    use(0);
    return 0;
}

}  // namespace yc::fuzz
