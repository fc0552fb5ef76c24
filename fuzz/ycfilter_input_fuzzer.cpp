// ycfilter's own handling of outside input: the command line, raw frame
// streams, and (where built) the glue around FFmpeg's demuxers and decoders
// on arbitrary files and around its encoders and muxers for any output name,
// codec, depth and quality the user may give. Bad input must end in a
// std::runtime_error with a message (as ycfilter reports it), never in a
// crash, a leak or undefined behaviour.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/cli_options.h"
#include "tools/pipeline/raw_frames.h"
#if defined(YC_WITH_MEDIA)
#include "tools/media/input/media_source.h"
#include "tools/media/output/output_plan.h"
#include "tools/media/output/still_picture_sink.h"
#include "tools/media/output/video_sink.h"
#endif

namespace {

// Up to 24 arguments of up to 64 characters each; a parse that succeeds must name a filter unless
// help, version or a listing was asked for.
void FuzzCommandLine(FuzzedDataProvider& in) {
    std::vector<std::string> args;
    while (in.remaining_bytes() > 0 && args.size() < 24) args.push_back(in.ConsumeRandomLengthString(64));
    try {
        const yc::CliOptions options = yc::ParseCommandLine(args);
        if (!options.help && !options.version && !options.list && options.filter.empty())
            std::abort();  // parsed without a filter
    } catch (const std::runtime_error& error) {
        // A refusal must carry a message, since that message is all ycfilter reports.
        if (std::string(error.what()).empty()) std::abort();
    }
}

void FuzzRawFrames(FuzzedDataProvider& in) {
    const int32_t w = in.ConsumeIntegralInRange<int32_t>(1, 64);
    const int32_t h = in.ConsumeIntegralInRange<int32_t>(1, 64);
    std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    // An empty input opens a zero-length stream with no buffer rather than the data pointer of an
    // empty vector.
    std::FILE* file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
    // If no stream can be opened there is nothing to read.
    if (file == nullptr) return;
    yc::RawFrameReader reader(file, "fuzzed input", w, h);
    std::vector<PixelYC> frame;
    size_t frames = 0;
    try {
        while (reader.Next(frame)) ++frames;
        // Reading to the end without an error must have used every byte in whole frames.
        if (frames * yc::RawFrameReader::FrameBytes(w, h) != bytes.size()) std::abort();  // lost bytes silently
    } catch (const std::runtime_error&) {
        // An error is allowed only when a partial frame is left over; a byte count that is a
        // multiple of the frame size must read cleanly.
        if (bytes.size() % yc::RawFrameReader::FrameBytes(w, h) == 0) std::abort();  // refused whole frames
    }
    std::fclose(file);
}

#if defined(YC_WITH_MEDIA)
void FuzzMediaFile(FuzzedDataProvider& in) {
    const int32_t pitch = in.ConsumeIntegralInRange<int32_t>(0, 8);
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    // mkstemp rewrites the XXXXXX part in place, so the name must be a writable array.
    char path[] = "/tmp/ycfilter-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    // On a short write nothing is decoded, but the file is still removed below.
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (written) {
        try {
            yc::MediaSource source(path, yc::FrameRange{}, pitch == 0 ? 0 : pitch);
            yc::StreamItem item;
            // Each item is replaced by an empty one before the next read, and 64 items cap the
            // work done on one input.
            for (int i = 0; i < 64 && source.Next(item); ++i) item = yc::StreamItem{};
        } catch (const std::exception& error) {  // what ycfilter reports as its one error line
            if (std::string(error.what()).empty()) std::abort();
        }
    }
    unlink(path);
}

// An output chosen by name and options, as the command line gives them, for
// a source of fuzzed size, pixel format, frame rate and time base: planned,
// opened, given two pictures and finished, or refused with a message.
void FuzzOutput(FuzzedDataProvider& in) {
    // Common containers and still-picture formats, plus names the planner may not know, so that
    // refusals are tried too.
    static const char* const kExtensions[] = {".mkv", ".mp4", ".mov", ".avi", ".webm", ".ts",   ".m2ts", ".mpg",
                                              ".vob", ".mxf", ".3gp", ".dv",  ".flv",  ".nut",  ".ogv",  ".y4m",
                                              ".gif", ".png", ".jpg", ".tif", ".bmp",  ".webp", ".yc",   ".xyz"};
    // The empty name appears twice, making it the most likely choice; an audio codec is offered
    // for a video output.
    static const char* const kCodecs[] = {"",           "",        "ffv1",     "libx264",   "mpeg4",     "mjpeg",
                                          "utvideo",    "huffyuv", "ffvhuff",  "prores_ks", "dnxhd",     "mpeg2video",
                                          "libvpx-vp9", "png",     "rawvideo", "gif",       "libtheora", "aac"};
    // AV_PIX_FMT_NONE is among the sources, so the planner also meets a source with no pixel
    // format.
    static const AVPixelFormat kSources[] = {
        AV_PIX_FMT_NONE, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P,  AV_PIX_FMT_RGB24,
        AV_PIX_FMT_RGBA, AV_PIX_FMT_GRAY8,   AV_PIX_FMT_YUVA420P,    AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_GBRP16LE};
    yc::OutputRequest request;
    const std::string extension = in.ConsumeBool()
                                      ? kExtensions[in.ConsumeIntegralInRange<size_t>(0, std::size(kExtensions) - 1)]
                                      : in.ConsumeRandomLengthString(8);
    request.codec = in.ConsumeBool() ? kCodecs[in.ConsumeIntegralInRange<size_t>(0, std::size(kCodecs) - 1)]
                                     : in.ConsumeRandomLengthString(12);
    if (in.ConsumeBool()) request.crf = in.ConsumeIntegralInRange<int>(0, 63);
    // Half the time exactly 8, otherwise any depth from 8 to 16.
    if (in.ConsumeBool()) request.depth = in.ConsumeBool() ? 8 : in.ConsumeIntegralInRange<int>(8, 16);
    request.drop_alpha = in.ConsumeBool();
    // The encoder settings of the command line, named or made up.
    static const char* const kPixelFormats[] = {"yuv420p", "yuv422p10le", "yuv444p", "rgb24", "gray", "nv12", "pal8"};
    static const char* const kOptionKeys[] = {"g", "preset", "tune", "x264-params", "bf", "profile", "crf", "qscale"};
    if (in.ConsumeBool())
        request.pix_fmt = in.ConsumeBool()
                              ? kPixelFormats[in.ConsumeIntegralInRange<size_t>(0, std::size(kPixelFormats) - 1)]
                              : in.ConsumeRandomLengthString(12);
    if (in.ConsumeBool()) request.encoder_preset = in.ConsumeBool() ? "veryfast" : in.ConsumeRandomLengthString(10);
    if (in.ConsumeBool()) request.bit_rate = in.ConsumeIntegralInRange<int64_t>(1000, 200'000'000);
    if (in.ConsumeBool())
        request.encoder_options.emplace_back(
            in.ConsumeBool() ? kOptionKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kOptionKeys) - 1)]
                             : in.ConsumeRandomLengthString(10),
            in.ConsumeRandomLengthString(10));
    request.keep_format = in.ConsumeBool();
    yc::StreamInfo info;
    info.width = in.ConsumeIntegralInRange<int>(1, 48);
    info.height = in.ConsumeIntegralInRange<int>(1, 48);
    info.colour.format = kSources[in.ConsumeIntegralInRange<size_t>(0, std::size(kSources) - 1)];
    // The matrix is picked as for an untagged source of this height.
    info.colour.matrix = yc::MatrixFor(AVCOL_SPC_UNSPECIFIED, info.height);
    info.colour.full_range = in.ConsumeBool();
    // Time bases from 1/1 to 1/200000; frame rates with numerators up to 120000 and denominators
    // up to 1001.
    info.time_base = AVRational{1, in.ConsumeIntegralInRange<int>(1, 200000)};
    info.frame_rate = AVRational{in.ConsumeIntegralInRange<int>(1, 120000), in.ConsumeIntegralInRange<int>(1, 1001)};
    info.field_order = in.ConsumeBool() ? AV_FIELD_TT : AV_FIELD_PROGRESSIVE;
    char directory[] = "/tmp/ycfilter-fuzz-out-XXXXXX";
    if (mkdtemp(directory) == nullptr) return;
    request.path = std::string(directory) + "/out" + extension;
    try {
        const yc::OutputPlan plan = yc::PlanOutput(request, info, info.width, info.height);
        std::unique_ptr<yc::FrameSink> sink;
        // A plan that is neither a picture nor a video gets no sink, and the run ends after
        // planning.
        if (plan.kind == yc::OutputKind::Picture)
            sink = std::make_unique<yc::StillPictureSink>(request.path, plan, info, info.width, info.height);
        else if (plan.kind == yc::OutputKind::Video)
            sink = std::make_unique<yc::VideoSink>(request.path, plan, info, info.width, info.height);
        if (sink) {
            // A still picture takes one frame, a video two.
            const int pictures = plan.kind == yc::OutputKind::Picture ? 1 : 2;
            for (int i = 0; i < pictures; ++i) {
                yc::VideoFrame frame;
                // The pitch equals the width, so rows carry no padding.
                frame.image = yc::YcImage(info.width, info.height, info.width);
                for (int32_t y = 0; y < info.height; ++y)
                    for (int32_t x = 0; x < info.width; ++x) {
                        const auto sample = [&] { return in.ConsumeIntegral<int16_t>(); };
                        frame.image.row(y)[x] = PixelYC{sample(), sample(), sample()};
                    }
                // One frame lasts 1 / frame_rate seconds, rescaled into time-base ticks: at 25/1
                // frames per second with a 1/90000 time base a frame lasts 3600 ticks, so the
                // second picture gets pts 3600.
                frame.pts = i * av_rescale_q(1, av_inv_q(info.frame_rate), info.time_base);
                sink->WriteFrame(frame);
            }
            // Finish completes the output after the last picture, so its own failures are caught
            // here as well.
            sink->Finish();
        }
    } catch (const std::exception& error) {  // what ycfilter reports as its one error line
        // Anything thrown by the planner, a sink or the library calls must carry a message.
        if (std::string(error.what()).empty()) std::abort();
    }
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the fuzzer.
    std::filesystem::remove_all(directory, ignored);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Values 2 and 3 pick the media tests; without media support they do nothing.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: FuzzCommandLine(in); break;
        case 1: FuzzRawFrames(in); break;
#if defined(YC_WITH_MEDIA)
        case 2: FuzzMediaFile(in); break;
        default: FuzzOutput(in); break;
#else
        default: break;
#endif
    }
    return 0;
}
