// ycfilter's raw-frame interface, run as a user runs it.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/command.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "tools/cli_options.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::Slurp;

class Ycfilter : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_SCRATCH_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path Write(const std::string& name, const std::vector<PixelYC>& pixels) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 6));
        return path;
    }
    std::vector<PixelYC> Read(const fs::path& path) {
        const std::string bytes = Slurp(path);
        std::vector<PixelYC> pixels(bytes.size() / 6);
        std::memcpy(pixels.data(), bytes.data(), pixels.size() * 6);
        return pixels;
    }
    testing::CommandResult Ycf(const std::string& args) {
        return RunCommand(std::string(YCFILTER_PATH) + " " + args, dir_);
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST_F(Ycfilter, EveryWayOfNamingAControlGivesTheSameFrames) {
    const auto input = testing::RandomFrame(30, 20, 21);
    const fs::path in = Write("in.yc", input);
    const auto model = testing::ModelVelmarFrame(testing::Planes::FromPixels(input, 30, 20),
                                                 velmar::DiffTableSettings{1, 100, 100, 5, 1, 100}, 1);
    int n = 0;
    for (const char* settings : {"--set 範囲=5 --set 修正PMD=1", "--set radius=5 --set modified=1",
                                 "--set track:3=5 --set check:1=1"}) {
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".yc");
        const auto r = Ycf(std::string("velmar ") + settings + " --size 30x20 " + in.string() + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(Read(out), model.image.ToPixels()) << settings;
    }
}

TEST_F(Ycfilter, FiltersEveryFrameInOrderThroughFilesOrPipes) {
    std::vector<PixelYC> input;
    std::vector<PixelYC> expected;
    for (uint32_t seed : {1u, 2u, 3u}) {
        const auto frame = testing::RandomFrame(17, 11, seed);
        input.insert(input.end(), frame.begin(), frame.end());
        const auto model = testing::ModelVelmarFrame(testing::Planes::FromPixels(frame, 17, 11),
                                                     velmar::DiffTableSettings{0, 100, 100, 3, 1, 100}, 2);
        const auto pixels = model.image.ToPixels();
        expected.insert(expected.end(), pixels.begin(), pixels.end());
    }
    const fs::path in = Write("in.yc", input);
    auto r = Ycf("velmar --set iterations=2 --threads 3 --pitch 19 --size 17x11 " + in.string() + " " +
                 (dir_ / "out.yc").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "out.yc"), expected);

    r = RunCommand("cat " + in.string() + " | " + YCFILTER_PATH + " velmar --set iterations=2 --size 17x11 - - > " +
                       (dir_ / "piped.yc").string(),
                   dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "piped.yc"), expected);
}

TEST_F(Ycfilter, ListsTheControls) {
    const auto r = Ycf("velmar --list");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* line : {"track:0   強さ             strength          100  0..100",
                             "track:4   ぼかし強さ       blur              100  1..100",
                             "check:1   修正PMD          modified            0  0..1"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

struct ErrorCase {
    const char* what;
    std::string args;  // IN and OUT stand for the input and output paths
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class YcfilterErrors : public Ycfilter, public ::testing::WithParamInterface<ErrorCase> {};

// One clear line, a non-zero exit, and no output file (nor a temporary one).
TEST_P(YcfilterErrors, FailCleanly) {
    const ErrorCase& c = GetParam();
    Write("in.yc", testing::RandomFrame(8, 6, 1));
    std::string args = c.args;
    for (auto [token, path] : {std::pair{"IN", (dir_ / "in.yc").string()}, std::pair{"OUT", (dir_ / "out.yc").string()}})
        for (size_t at; (at = args.find(token)) != std::string::npos;) args.replace(at, 2 + (token[0] == 'O'), path);
    const auto r = Ycf(args);
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.err.find("ycfilter: "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"in.yc"}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, YcfilterErrors,
    ::testing::Values(
        ErrorCase{"unknown filter", "blur --size 8x6 IN OUT", "unknown filter 'blur'"},
        ErrorCase{"empty filter", "'' --size 8x6 IN OUT", "FILTER is empty"},
        ErrorCase{"missing plug-in path", "./nowhere/x.so --size 8x6 IN OUT", "does not exist"},
        ErrorCase{"unknown key", "velmar --set radiuss=2 --size 8x6 IN OUT", "unknown control 'radiuss'"},
        ErrorCase{"unknown index", "velmar --set track:5=2 --size 8x6 IN OUT", "unknown control 'track:5'"},
        ErrorCase{"out of range", "velmar --set radius=6 --size 8x6 IN OUT", "outside its range 1..5"},
        ErrorCase{"check value", "velmar --set use-exp=2 --size 8x6 IN OUT", "must be 0 or 1"},
        ErrorCase{"not a number", "velmar --set radius=2x --size 8x6 IN OUT", "is not a whole number"},
        ErrorCase{"size does not divide", "velmar --size 7x6 IN OUT", "not a whole number of 7x6 frames"},
        ErrorCase{"unreadable input", "velmar --size 8x6 IN.missing.yc OUT", "cannot read"},
        ErrorCase{"no size", "velmar IN OUT", "--size WxH is required"},
        ErrorCase{"empty size", "velmar --size 0x6 IN OUT", "is empty"},
        ErrorCase{"huge size", "velmar --size 100000x100000 IN OUT", "frames are limited to"},
        ErrorCase{"pitch below width", "velmar --pitch 7 --size 8x6 IN OUT", "smaller than the width"},
        ErrorCase{"unknown option", "velmar --fast --size 8x6 IN OUT", "unknown option --fast"},
        ErrorCase{"unknown output format", "velmar --size 8x6 IN OUT.xyz", "cannot tell the format"},
        ErrorCase{"unwritable output", "velmar --size 8x6 IN /nonexistent/out.yc", "cannot write"},
        ErrorCase{"full disk on standard output", "velmar --size 8x6 IN - >/dev/full", "cannot write standard output"}));

TEST(CliOptions, ParsesTheFullForm) {
    const CliOptions o = ParseCommandLine({"velmar", "--set", "radius=2", "--threads", "3", "--pitch", "64", "--size",
                                           "40x30", "a.yc", "-", "--set", "強さ=5"});
    EXPECT_EQ(o.filter, "velmar");
    EXPECT_EQ(o.settings, (std::vector<std::pair<std::string, std::string>>{{"radius", "2"}, {"強さ", "5"}}));
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.pitch, 64);
    EXPECT_EQ(o.width, 40);
    EXPECT_EQ(o.height, 30);
    EXPECT_EQ(o.input, "a.yc");
    EXPECT_EQ(o.output, "-");
}

}  // namespace
}  // namespace yc

namespace yc {
namespace {

TEST_F(Ycfilter, TessolveRadioPairByAliasLabelOrIndex) {
    const fs::path in = Write("in.yc", testing::RandomFrame(40, 32, 5, 1200));
    std::vector<std::string> outputs;
    int n = 0;
    for (const char* settings : {"--set fht=0", "--set dct=1", "--set FHT=0", "--set check:1=1", "--set mode=1 --set n-shift=4"}) {
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".yc");
        const auto r = Ycf(std::string("tessolve ") + settings + " --size 40x32 " + in.string() + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        outputs.push_back(Slurp(out));
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
    EXPECT_EQ(outputs[3], outputs[0]);
    EXPECT_NE(outputs[4], outputs[0]);  // the defaults use the Walsh-Hadamard transform
    EXPECT_NE(outputs[4], Slurp(in));
}

}  // namespace
}  // namespace yc
