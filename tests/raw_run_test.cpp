// A run over raw frames through the shared source, pipeline and sink writes,
// frame for frame, what the filter makes of each frame by itself, whatever
// the frame threads and the pitch; an input cut short inside a frame is
// refused, or written up to its last complete frame when that is asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/filter_catalog.h"
#include "tools/pipeline/raw_run.h"

namespace yc {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 9;
constexpr int32_t kHeight = 7;
constexpr int kFrames = 3;

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Frames of noisy samples within the working image's ranges.
std::vector<PixelYC> NoisyFrames() {
    std::vector<PixelYC> pixels(static_cast<size_t>(kWidth * kHeight * kFrames));
    uint32_t state = 12345;
    auto next = [&](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int16_t>(static_cast<int>(state >> 16) % range);
    };
    for (PixelYC& pixel : pixels)
        pixel = {static_cast<int16_t>(1500 + next(1000)), static_cast<int16_t>(next(800) - 400),
                 static_cast<int16_t>(next(800) - 400)};
    return pixels;
}

std::vector<char> AsBytes(const std::vector<PixelYC>& pixels) {
    const char* begin = reinterpret_cast<const char*>(pixels.data());
    return {begin, begin + pixels.size() * sizeof(PixelYC)};
}

// Each frame filtered by a host of its own, one frame after another.
std::vector<char> FilteredOneByOne(const std::vector<PixelYC>& frames) {
    const LoadedFilter filter = OpenFilter("velmar", {}, 1);
    std::vector<PixelYC> out(frames.size());
    const size_t frame_pixels = static_cast<size_t>(kWidth * kHeight);
    for (size_t first = 0; first < frames.size(); first += frame_pixels) {
        YcImage image(kWidth, kHeight, DefaultPitch(kWidth));
        image.LoadPacked(frames.data() + first);
        filter.host->ProcessFrame(image);
        image.StorePacked(out.data() + first);
    }
    return AsBytes(out);
}

struct RawRunCase {
    const char* name;
    int frame_threads;
    std::optional<int32_t> pitch;
    bool cut_short;     // the input ends 10 bytes into a fourth frame
    bool keep_partial;  // --keep-partial
};

class RawRuns : public ::testing::TestWithParam<RawRunCase> {};

TEST_P(RawRuns, WriteWhatTheFilterMakesOfEachFrame) {
    const RawRunCase& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / (std::string("yc_raw_run_") + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<PixelYC> frames = NoisyFrames();
    const std::vector<char> expected = FilteredOneByOne(frames);
    ASSERT_NE(expected, AsBytes(frames)) << "the fixture is one the filter leaves as it is";
    std::vector<char> input = AsBytes(frames);
    if (c.cut_short) input.insert(input.end(), 10, '\0');
    WriteAll(dir / "in.yc", input);

    const LoadedFilter filter = OpenFilter("velmar", {}, 2);
    RawRun run;
    run.input = (dir / "in.yc").string();
    run.output = (dir / "out.yc").string();
    run.width = kWidth;
    run.height = kHeight;
    run.pitch = c.pitch;
    run.keep_partial = c.keep_partial;
    run.threads = {2, c.frame_threads};
    run.make_instance = [](int threads) { return OpenFilter("velmar", {}, threads); };
    if (c.cut_short && !c.keep_partial) {
        EXPECT_THROW(FilterRawFrames(*filter.host, run), std::runtime_error);
        EXPECT_FALSE(fs::exists(dir / "out.yc"));
    } else {
        FilterRawFrames(*filter.host, run);
        EXPECT_EQ(ReadAll(dir / "out.yc"), expected);
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, RawRuns,
                         ::testing::Values(RawRunCase{"one_at_a_time", 1, std::nullopt, false, false},
                                           RawRunCase{"three_at_once", 3, std::nullopt, false, false},
                                           RawRunCase{"wide_pitch", 2, 45, false, false},
                                           RawRunCase{"cut_short", 1, std::nullopt, true, false},
                                           RawRunCase{"cut_short_kept", 2, std::nullopt, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace yc
