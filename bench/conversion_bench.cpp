// ycfilter's colour conversion of whole 1920x1080 frames, both ways, for the
// common formats: the converter on one thread and on all cores, and the
// straightforward line-by-line reference it replaced, for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/reference_colour_converter.h"
#include "tools/media/conversion/colour_conversion.h"

namespace yc {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

ColourTraits TraitsOf(AVPixelFormat format) { return {format, ColourMatrix::Bt709, false, AVCHROMA_LOC_LEFT}; }

// A host picture of gradients and noise, as a filter might leave it.
YcImage NoisyImage() {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 80.0);
    YcImage image(kWidth, kHeight, kWidth);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.row(y)[x] = {static_cast<int16_t>(1000 + x + (y / 64 % 2) * 900 + noise(rng)),
                               static_cast<int16_t>(-300 + y / 2 + noise(rng) / 2),
                               static_cast<int16_t>(200 + noise(rng) / 2)};
    return image;
}

FramePtr AllocFrame(AVPixelFormat format) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
    return frame;
}

// The noisy picture in `format`, as a decoder would deliver it.
FramePtr SourceFrame(AVPixelFormat format) {
    FramePtr frame = AllocFrame(format);
    ReferenceColourConverter(TraitsOf(format), kWidth, kHeight).FromHost(NoisyImage(), *frame);
    return frame;
}

void ToHost(benchmark::State& state, AVPixelFormat format, int threads) {
    const FramePtr frame = SourceFrame(format);
    ColourConverter converter(TraitsOf(format), kWidth, kHeight, threads);
    YcImage image(kWidth, kHeight, kWidth);
    for (auto _ : state) {
        converter.ToHost(*frame, image);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void FromHost(benchmark::State& state, AVPixelFormat format, int threads) {
    const YcImage image = NoisyImage();
    ColourConverter converter(TraitsOf(format), kWidth, kHeight, threads);
    FramePtr frame = AllocFrame(format);
    for (auto _ : state) {
        converter.FromHost(image, *frame);
        benchmark::DoNotOptimize(frame->data[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ReferenceToHost(benchmark::State& state, AVPixelFormat format) {
    const FramePtr frame = SourceFrame(format);
    ReferenceColourConverter converter(TraitsOf(format), kWidth, kHeight);
    YcImage image(kWidth, kHeight, kWidth);
    for (auto _ : state) {
        converter.ToHost(*frame, image);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ReferenceFromHost(benchmark::State& state, AVPixelFormat format) {
    const YcImage image = NoisyImage();
    ReferenceColourConverter converter(TraitsOf(format), kWidth, kHeight);
    FramePtr frame = AllocFrame(format);
    for (auto _ : state) {
        converter.FromHost(image, *frame);
        benchmark::DoNotOptimize(frame->data[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace
}  // namespace yc

int main(int argc, char** argv) {
    using namespace yc;
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24}) {
        const std::string name = av_get_pix_fmt_name(format);
        for (int threads : {1, cores}) {
            benchmark::RegisterBenchmark(("ToHost/" + name + "/threads:" + std::to_string(threads)).c_str(), ToHost,
                                         format, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("FromHost/" + name + "/threads:" + std::to_string(threads)).c_str(), FromHost,
                                         format, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(("ReferenceToHost/" + name).c_str(), ReferenceToHost, format)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ReferenceFromHost/" + name).c_str(), ReferenceFromHost, format)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
