#include "tools/media/input/noise_sampling.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/media/input/media_source.h"

namespace yc {

namespace {

struct Sample {
    PlaneNoise noise;
    bool mostly_empty = false;
};

// The first picture at or after `time` (microseconds from the input's
// start), reached by seeking; empty when the seek did not land.
std::optional<Sample> SampleAt(const InputRequest& request, int64_t time) {
    MediaSource source(request.path, FrameRange{}, request.pitch.value_or(0), false, request.video_stream, true,
                       request.threads, TimeSpan{time, std::nullopt});
    // Decoding from the start would read the file up to `time`.
    if (!source.seeked()) return std::nullopt;
    StreamItem item;
    while (source.Next(item)) {
        if (!item.frame) continue;
        source.Convert(*item.frame, 0);
        const YcImage& image = item.frame->image;
        const PlaneNoise noise = EstimateNoise(image);
        return Sample{noise, MostlyEmpty(noise, image.width(), image.height())};
    }
    return std::nullopt;
}

// Reads the samples; empty when one cannot be reached by seeking.
std::optional<std::vector<Sample>> ReadSamples(const InputRequest& request) {
    // The run's own opening without seeking: the pictures it would filter,
    // their count and rate, from its first picture.
    const MediaSource run(request.path, request.range, request.pitch.value_or(0), false, request.video_stream, false,
                          request.threads, request.span);
    const StreamInfo& info = run.info();
    if (info.frame_count <= 1 || info.frame_rate.num <= 0 || info.frame_rate.den <= 0) return {};
    // The span the run filters, in microseconds on the input's time line.
    const double frame = AV_TIME_BASE / av_q2d(info.frame_rate);
    const double start = request.span.start ? static_cast<double>(*request.span.start)
                                            : static_cast<double>(request.range.first) * frame;
    const int64_t count = std::min<int64_t>(kNoiseSamples, info.frame_count);
    std::vector<Sample> samples;
    for (int64_t i = 0; i < count; ++i) {
        // The picture in the middle of each of `count` equal parts, asked for
        // half a frame early so that the first picture at or after the time
        // is that one (and never past the last); at least 1 microsecond, as
        // time 0 is reached without seeking.
        const int64_t picture = (2 * i + 1) * info.frame_count / (2 * count);
        const double time = std::max(start + (static_cast<double>(picture) - 0.5) * frame, 1.0);
        const std::optional<Sample> sample = SampleAt(request, std::llround(time));
        if (!sample) return {};
        samples.push_back(*sample);
    }
    return samples;
}

}  // namespace

std::optional<SampledNoise> SampleNoise(const InputRequest& request) {
    std::error_code error;
    if (request.raw() || request.path == "-" || !std::filesystem::is_regular_file(request.path, error)) return {};
    std::optional<std::vector<Sample>> read;
    try {
        read = ReadSamples(request);
    } catch (const std::runtime_error&) {
        read.reset();  // the run decides on the stream, and says what is wrong with the input
    }
    // What the samples' decoders logged is not the reason for a later failure.
    TakeFfmpegError();
    if (!read) return {};
    const std::vector<Sample>& samples = *read;
    std::vector<PlaneNoise> with_content;
    for (const Sample& sample : samples)
        if (!sample.mostly_empty) with_content.push_back(sample.noise);
    const std::string spread = "pictures spread through " + request.name();
    if (with_content.empty()) {
        const auto richest = std::max_element(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
            return a.noise.blocks_used < b.noise.blocks_used;
        });
        return SampledNoise{richest->noise, "the one with the most content of " + std::to_string(samples.size()) + " " +
                                                spread + ", all mostly constant or clipped"};
    }
    return SampledNoise{CombineEstimates(with_content),
                        std::to_string(with_content.size()) + " of " + std::to_string(samples.size()) + " " + spread};
}

}  // namespace yc
