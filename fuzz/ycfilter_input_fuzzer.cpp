// ycfilter's own handling of outside input: the command line, raw frame
// streams, and (where built) the glue around FFmpeg's demuxers and decoders
// on arbitrary files. Bad input must end in a std::runtime_error with a
// message (as ycfilter reports it), never in a crash, a leak or undefined
// behaviour.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/cli_options.h"
#include "tools/raw_frames.h"
#if defined(YC_WITH_MEDIA)
#include "tools/media/media_source.h"
#endif

namespace {

void FuzzCommandLine(FuzzedDataProvider& in) {
    std::vector<std::string> args;
    while (in.remaining_bytes() > 0 && args.size() < 24) args.push_back(in.ConsumeRandomLengthString(64));
    try {
        const yc::CliOptions options = yc::ParseCommandLine(args);
        if (!options.help && !options.list && options.filter.empty()) std::abort();  // parsed without a filter
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()).empty()) std::abort();
    }
}

void FuzzRawFrames(FuzzedDataProvider& in) {
    const int32_t w = in.ConsumeIntegralInRange<int32_t>(1, 64);
    const int32_t h = in.ConsumeIntegralInRange<int32_t>(1, 64);
    std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    std::FILE* file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
    if (file == nullptr) return;
    yc::RawFrameReader reader(file, "fuzzed input", w, h);
    std::vector<PixelYC> frame;
    size_t frames = 0;
    try {
        while (reader.Next(frame)) ++frames;
        if (frames * yc::RawFrameReader::FrameBytes(w, h) != bytes.size()) std::abort();  // lost bytes silently
    } catch (const std::runtime_error&) {
        if (bytes.size() % yc::RawFrameReader::FrameBytes(w, h) == 0) std::abort();  // refused whole frames
    }
    std::fclose(file);
}

#if defined(YC_WITH_MEDIA)
void FuzzMediaFile(FuzzedDataProvider& in) {
    const int32_t pitch = in.ConsumeIntegralInRange<int32_t>(0, 8);
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    char path[] = "/tmp/ycfilter-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (written) {
        try {
            yc::MediaSource source(path, yc::FrameRange{}, pitch == 0 ? 0 : pitch);
            yc::StreamItem item;
            for (int i = 0; i < 64 && source.Next(item); ++i) item = yc::StreamItem{};
        } catch (const std::exception& error) {  // what ycfilter reports as its one error line
            if (std::string(error.what()).empty()) std::abort();
        }
    }
    unlink(path);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: FuzzCommandLine(in); break;
        case 1: FuzzRawFrames(in); break;
        default:
#if defined(YC_WITH_MEDIA)
            FuzzMediaFile(in);
#endif
            break;
    }
    return 0;
}
