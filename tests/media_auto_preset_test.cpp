// --preset auto on a video file: the choice rests on pictures spread through
// the span filtered, is made before the first picture, and every picture
// gets it; the same video through a pipe is decided on its first pictures
// with content.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#include <unistd.h>

#include "support/command.h"

namespace yc {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr int kPixelBytes = 6;  // a packed PixelYC of a raw .yc frame

// A moving test picture, 4 s at 10 frames per second, with noise of
// deviation about 14 levels added to every plane.
constexpr const char* kPicture = "testsrc2=s=160x96:r=10:d=4";
constexpr const char* kNoise = "noise=alls=24:allf=t:all_seed=7";

struct Case {
    const char* name;
    std::string graph;    // ffmpeg's filter graph making the video
    const char* args;     // ycfilter's options besides --preset
    bool untouched;       // the spread choice finds the source clean
    bool stream_differs;  // the first pictures alone lead to another output
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Overlay(const std::string& when) {
    return std::string(kPicture) + ",split[a][b];[b]" + kNoise + "[n];[a][n]overlay=enable='" + when + "'";
}

const Case kCases[] = {
    // The top 88 rows black for 1.5 s: too little content to decide on, so
    // on a stream those pictures pass unfiltered.
    {"black_start",
     std::string(kPicture) + "," + kNoise + ",drawbox=x=0:y=0:w=160:h=88:color=black:t=fill:enable='lt(t,1.5)'", "",
     false, true},
    // Only the first picture clean: on its own it would be left untouched.
    {"clean_first_picture", Overlay("gte(t,0.05)"), "", false, true},
    {"clean", kPicture, "", true, false},
    // Noisy for the first second only: the choice rests on the span chosen.
    {"noisy_first_second_of_span", Overlay("lt(t,1)"), "--duration 1", false, false},
    {"noisy_first_frames_of_span", Overlay("lt(t,1)"), "--frames 0:10", false, false},
    {"noisy_after_the_start", Overlay("gte(t,3)"), "--start 3", false, false},
};

class AutoPresetOnVideo : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_SCRATCH_DIR) / ("auto-preset-" + std::to_string(getpid())) / GetParam().name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        video_ = dir_ / "in.mkv";
        const auto made = testing::RunCommand(std::string(FFMPEG_PATH) + " -v error -y -f lavfi -i \"" +
                                                  GetParam().graph + "\" -c:v ffv1 -g 10 " + video_.string(),
                                              dir_);
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Runs velmar over `input` into OUT (raw frames); returns them and the messages.
    std::pair<std::string, std::string> Filter(const std::string& args, const std::string& input,
                                               const std::string& out) {
        const auto r = testing::RunCommand(std::string(YCFILTER_PATH) + " velmar --quiet --overwrite " + args + " " +
                                               GetParam().args + " " + input + " " + (dir_ / out).string(),
                                           dir_);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return {testing::Slurp(dir_ / out), r.err};
    }
    fs::path dir_;
    fs::path video_;
};

TEST_P(AutoPresetOnVideo, EveryPictureGetsTheChoiceOfPicturesSpreadThroughIt) {
    const Case& c = GetParam();
    const auto [automatic, err] = Filter("--preset auto", video_.string(), "auto.yc");
    EXPECT_NE(err.find("of 8 pictures spread through"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_FALSE(automatic.empty()) << err;
    if (c.untouched) {
        EXPECT_NE(err.find("left untouched"), std::string::npos) << err;
        // Side by side, the source on the left and the result on the right are the same.
        const auto [both, compare_err] = Filter("--preset auto --compare", video_.string(), "compare.yc");
        const size_t half = static_cast<size_t>(kWidth) * kPixelBytes;
        ASSERT_EQ(both.size() % (2 * half), 0u) << compare_err;
        for (size_t row = 0; row < both.size(); row += 2 * half)
            ASSERT_EQ(both.compare(row, half, both, row + half, half), 0) << "row " << row / (2 * half);
        EXPECT_EQ(both.size(), 2 * automatic.size());
    } else {
        const size_t at = err.find("preset ");
        const size_t end = err.find(" (tuned", at);
        ASSERT_TRUE(at != std::string::npos && end != std::string::npos) << err;
        const std::string name = err.substr(at + 7, end - at - 7);
        EXPECT_EQ(automatic, Filter("--preset " + name, video_.string(), "named.yc").first) << name;
    }
    // From a pipe, the first pictures with content decide, as they come.
    const auto [streamed, stream_err] = Filter("--preset auto", "- < " + video_.string(), "stream.yc");
    EXPECT_EQ(stream_err.find("spread through"), std::string::npos) << stream_err;
    EXPECT_EQ(streamed.size(), automatic.size());
    EXPECT_EQ(streamed != automatic, c.stream_differs) << stream_err << err;
}

INSTANTIATE_TEST_SUITE_P(Videos, AutoPresetOnVideo, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace yc
