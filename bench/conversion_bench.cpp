// ycfilter's colour conversion of whole 1920x1080 frames, both ways, for the
// common formats: the converter on one thread and on all cores, and the
// straightforward line-by-line reference it replaced, for comparison.
//
// After the benchmarks, one summary line per format and direction sets the
// one-thread conversion against a plain copy of the bytes it moves: the
// picture's bytes copied into a second picture plus the working image's
// bytes copied into the image the conversion writes. The two are timed in
// turn, frame after frame, so that both see the same machine load, in the
// thread's processor time; the line gives the median of the per-frame
// ratios and their range.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/reference_colour_converter.h"
#include "tools/media/conversion/colour_conversion.h"
#include "tools/media/ffmpeg/ffmpeg.h"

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

// The picture's bytes, plane by plane, to another picture of its format.
void CopyFrame(const AVFrame& from, AVFrame& to) {
    const uint8_t* planes[4] = {from.data[0], from.data[1], from.data[2], from.data[3]};
    av_image_copy(to.data, to.linesize, planes, from.linesize, static_cast<AVPixelFormat>(from.format), from.width,
                  from.height);
}

void CopyImage(const YcImage& from, YcImage& to) {
    std::memcpy(to.data(), from.data(), sizeof(PixelYC) * static_cast<size_t>(from.pitch()) * from.height());
}

// The processor time this thread spends on `work`: on a machine shared with
// other jobs, time spent waiting for a core would swamp both sides.
double Milliseconds(const std::function<void()>& work) {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
}

struct CopyRatio {
    double median, min, max;
};

// `convert` and `copy` in turn, `rounds` times after one of each to warm up.
CopyRatio RatioToCopy(const std::function<void()>& convert, const std::function<void()>& copy, int rounds) {
    convert();
    copy();
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        const double copy_ms = Milliseconds(copy);
        const double convert_ms = Milliseconds(convert);
        ratios.push_back(convert_ms / copy_ms);
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2.0;
    return {median, ratios.front(), ratios.back()};
}

void PrintRatio(const std::string& format, const char* direction, const CopyRatio& ratio) {
    std::printf("conversion %s %s: %.2fx copy (min %.2f, max %.2f)\n", format.c_str(), direction, ratio.median,
                ratio.min, ratio.max);
}

// The summary lines of every format in `formats`, on one thread.
void PrintCopyRatios(const std::vector<AVPixelFormat>& formats, int rounds) {
    for (AVPixelFormat format : formats) {
        const std::string name = av_get_pix_fmt_name(format);
        ColourConverter converter(TraitsOf(format), kWidth, kHeight, 1);
        const YcImage source_image = NoisyImage();
        YcImage image(kWidth, kHeight, kWidth);
        const FramePtr source_frame = SourceFrame(format);
        FramePtr frame = AllocFrame(format);
        PrintRatio(name, "to-host",
                   RatioToCopy([&] { converter.ToHost(*source_frame, image); },
                               [&] {
                                   CopyFrame(*source_frame, *frame);
                                   CopyImage(source_image, image);
                               },
                               rounds));
        PrintRatio(name, "from-host",
                   RatioToCopy([&] { converter.FromHost(source_image, *frame); },
                               [&] {
                                   CopyImage(source_image, image);
                                   CopyFrame(*source_frame, *frame);
                               },
                               rounds));
    }
}

}  // namespace
}  // namespace yc

int main(int argc, char** argv) {
    using namespace yc;
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const std::vector<AVPixelFormat> formats = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV444P,
                                                AV_PIX_FMT_NV12,    AV_PIX_FMT_RGB24,       AV_PIX_FMT_RGBA};
    for (AVPixelFormat format : formats) {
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
    PrintCopyRatios(formats, 31);
    return 0;
}
