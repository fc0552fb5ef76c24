// ycfilter over pictures and video, run as a user runs it. Inputs are made
// from the bundled photograph with FFmpeg's own tools (its noise filter for
// the video); results are checked against ycfilter's raw-frame path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include "support/address_space.h"
#include "support/command.h"
#include "support/random_frame.h"  // PixelYC equality
#include "support/scratch_dir.h"
#include "tools/media/conversion/colour_conversion.h"
#include "tools/media/input/media_source.h"

extern "C" {
#include <libavutil/display.h>
}

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::RunCommand;
using testing::Slurp;

// Per process: CTest runs the tests of this program in parallel processes.
const fs::path kInputs = fs::path(TEST_SCRATCH_DIR) / ("inputs-" + std::to_string(getpid()));
const std::string kPhoto = std::string(SAMPLES_DIR) + "/coffee_noisy.png";
// The picture size of the made inputs: a crop of the photograph.
constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr int kClipFrames = 10;

// A path quoted for the shell.
std::string Q(const fs::path& path) {
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

CommandResult Shell(const std::string& command, const fs::path& dir) { return RunCommand(command, dir); }

// Makes the inputs once for all tests: a noisy RGB picture, a lossless
// 4:2:0 video with sound and subtitles, and an H.264 video with AAC sound.
class MediaInputs : public ::testing::Environment {
public:
    void SetUp() override {
        fs::remove_all(kInputs);
        fs::create_directories(kInputs);
        std::ofstream(kInputs / "subs.srt") << "1\n00:00:00,000 --> 00:00:00,200\nfirst\n\n"
                                               "2\n00:00:00,200 --> 00:00:00,400\nsecond\n";
        const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -y ";
        const std::string crop = "crop=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) + ":200:150";
        for (const std::string& command : {
                 ffmpeg + "-i " + Q(kPhoto) + " -vf " + crop + ",noise=alls=12:allf=u -frames:v 1 " +
                     Q(kInputs / "photo.png"),
                 ffmpeg + "-loop 1 -framerate 25 -i " + Q(kPhoto) +
                     " -f lavfi -i sine=frequency=440:sample_rate=48000 -i " + Q(kInputs / "subs.srt") +
                     " -filter_complex '[0:v]" + crop + ",noise=alls=20:allf=t,format=yuv420p[v]'" +
                     " -map '[v]' -map 1:a -map 2:s -frames:v " + std::to_string(kClipFrames) +
                     " -t 0.4 -c:v ffv1 -c:a flac -c:s srt " + Q(kInputs / "clip.mkv"),
                 ffmpeg + "-i " + Q(kInputs / "clip.mkv") + " -map 0:v -map 0:a -c:v libx264 -crf 12 -c:a aac " +
                     Q(kInputs / "clip.mp4"),
             }) {
            const CommandResult r = Shell(command, kInputs);
            if (r.exit_code != 0) {
                // A failure here would only skip the tests; fail them instead.
                std::fprintf(stderr, "cannot make the test inputs: %s\n%s\n", command.c_str(), r.err.c_str());
                std::exit(1);
            }
        }
    }
    void TearDown() override { fs::remove_all(kInputs); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MediaInputs);

bool TessolveBuilt() { return fs::exists(TESSOLVE_PLUGIN_PATH); }

// Frames of a .yc file.
std::vector<std::vector<PixelYC>> ReadFrames(const fs::path& path, int width, int height) {
    const std::string bytes = Slurp(path);
    const size_t frame_bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(PixelYC);
    EXPECT_EQ(bytes.size() % frame_bytes, 0u) << path;
    std::vector<std::vector<PixelYC>> frames(bytes.size() / frame_bytes);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].resize(frame_bytes / sizeof(PixelYC));
        std::memcpy(frames[i].data(), bytes.data() + i * frame_bytes, frame_bytes);
    }
    return frames;
}

double LumaPsnr(const std::vector<PixelYC>& a, const std::vector<PixelYC>& b) {
    double error = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = a[i].y - b[i].y;
        error += d * d;
    }
    return 10.0 * std::log10(4096.0 * 4096.0 / std::max(error / static_cast<double>(a.size()), 1e-9));
}

class MediaCli : public ::testing::Test {
protected:
    void SetUp() override { dir_ = yc::testing::FreshScratchDir(); }
    CommandResult Ycf(const std::string& args) { return RunCommand(std::string(YCFILTER_PATH) + " " + args, dir_); }
    // The frames as the host sees them: velmar at strength 0 passes them through.
    fs::path HostFrames(const fs::path& input, const std::string& name, const std::string& extra = "") {
        const fs::path out = dir_ / name;
        const CommandResult r = Ycf("velmar --set strength=0 " + extra + " " + Q(input) + " " + Q(out));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return out;
    }
    std::string Probe(const std::string& args, const fs::path& file) {
        const CommandResult r = RunCommand(std::string(FFPROBE_PATH) + " -v error " + args + " " + Q(file), dir_);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }
    // Time, size and checksum of every packet of the streams `select` picks.
    std::string Packets(const fs::path& file, const std::string& select) {
        return Probe("-select_streams " + select +
                         " -show_entries packet=pts_time,duration_time,size,data_hash -show_data_hash MD5 -of csv",
                     file);
    }
    fs::path dir_;
};

struct FilterCase {
    const char* filter;
    const char* settings;
};

struct PathCase {
    const char* input;   // in the inputs directory; "raw" for raw frames of clip.mkv
    const char* output;  // file name of the media output
    const char* options;
    bool lossless;
};

class MediaThroughFilter : public MediaCli, public ::testing::WithParamInterface<std::tuple<FilterCase, PathCase>> {};

// The pictures of a media input, filtered, are exactly those the raw path
// gives for the same frames; the encoded output holds exactly those frames
// in its own format (lossless outputs) or close to them (H.264).
TEST_P(MediaThroughFilter, MatchesTheRawPathFrameByFrame) {
    const auto& [filter, path] = GetParam();
    if (std::string(filter.filter) == "tessolve" && !TessolveBuilt())
        GTEST_SKIP() << "tessolve.so is not built yet (" << TESSOLVE_PLUGIN_PATH << ")";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const bool raw_input = std::string(path.input) == "raw";
    const fs::path media_input = kInputs / (raw_input ? "clip.mkv" : path.input);
    const fs::path source = HostFrames(media_input, "source.yc");
    const std::string run = std::string(filter.filter) + " " + filter.settings + " ";

    CommandResult r = Ycf(run + "--size " + size + " " + Q(source) + " " + Q(dir_ / "raw.yc"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto expected = ReadFrames(dir_ / "raw.yc", kWidth, kHeight);
    ASSERT_FALSE(expected.empty());

    if (!raw_input) {
        r = Ycf(run + Q(media_input) + " " + Q(dir_ / "media.yc"));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(Slurp(dir_ / "media.yc"), Slurp(dir_ / "raw.yc")) << "media input, raw output";
    }

    const fs::path output = dir_ / path.output;
    const std::string input_args = raw_input ? "--size " + size + " " + Q(source) : Q(media_input);
    r = Ycf(run + path.options + " " + input_args + " " + Q(output));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line off a terminal
    const auto decoded = ReadFrames(HostFrames(output, "decoded.yc"), kWidth, kHeight);
    ASSERT_EQ(decoded.size(), expected.size());

    MediaSource written(output.string(), {}, 0);
    ColourConverter converter(written.info().colour, kWidth, kHeight);
    for (size_t f = 0; f < expected.size(); ++f) {
        if (path.lossless) {
            // The raw result, converted to the output's format and back.
            YcImage image(kWidth, kHeight, kWidth);
            image.LoadPacked(expected[f].data());
            AVFrame* frame = av_frame_alloc();
            frame->format = written.info().colour.format;
            frame->width = kWidth;
            frame->height = kHeight;
            ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
            converter.FromHost(image, *frame);
            converter.ToHost(*frame, image);
            av_frame_free(&frame);
            std::vector<PixelYC> want(expected[f].size());
            image.StorePacked(want.data());
            EXPECT_TRUE(decoded[f] == want) << "frame " << f;
        } else {
            // Lossy: close to its own frame, and closer to it than to any other.
            const double own = LumaPsnr(decoded[f], expected[f]);
            EXPECT_GT(own, 30.0) << "frame " << f;
            for (size_t g = 0; g < expected.size(); ++g) {
                if (g == f) continue;
                EXPECT_GT(own, LumaPsnr(decoded[f], expected[g])) << "frame " << f << " against " << g;
            }
        }
    }
    if (!raw_input && std::string(path.input) != "photo.png") {
        // Picture timing and the copied streams carry over unchanged.
        EXPECT_EQ(Probe("-select_streams v -show_entries frame=pts_time -of csv", output),
                  Probe("-select_streams v -show_entries frame=pts_time -of csv", media_input));
        EXPECT_EQ(Packets(output, "a"), Packets(media_input, "a"));
        EXPECT_EQ(Packets(output, "s"), Packets(media_input, "s"));
        EXPECT_NE(Packets(output, "a"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MediaThroughFilter,
                         ::testing::Combine(::testing::Values(FilterCase{"velmar",
                                                                         "--set iterations=2 --set threshold=80"},
                                                              FilterCase{"tessolve", "--set n-shift=16"}),
                                            ::testing::Values(PathCase{"photo.png", "out.png", "", true},
                                                              PathCase{"photo.png", "out16.png", "--depth 16", true},
                                                              PathCase{"clip.mkv", "out.mkv", "--lossless", true},
                                                              PathCase{"clip.mp4", "out.mp4", "", false},
                                                              PathCase{"raw", "from_raw.mkv", "--lossless", true})),
                         [](const auto& param_info) {
                             std::string name = std::string(std::get<0>(param_info.param).filter) + "_" +
                                                std::get<1>(param_info.param).output;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST_F(MediaCli, FramesSelectsAPartAndItsSound) {
    const auto all = ReadFrames(HostFrames(kInputs / "clip.mkv", "all.yc"), kWidth, kHeight);
    ASSERT_EQ(all.size(), static_cast<size_t>(kClipFrames));
    const auto part = ReadFrames(HostFrames(kInputs / "clip.mkv", "part.yc", "--frames 3:7"), kWidth, kHeight);
    ASSERT_EQ(part.size(), 4u);
    for (size_t f = 0; f < part.size(); ++f) EXPECT_TRUE(part[f] == all[f + 3]) << f;

    const auto tail = ReadFrames(HostFrames(kInputs / "clip.mkv", "tail.yc", "--frames 8:"), kWidth, kHeight);
    EXPECT_EQ(tail.size(), 2u);

    // Frames 3..6 span 0.12 s to 0.28 s; the video and its sound start at 0.
    const fs::path video = HostFrames(kInputs / "clip.mkv", "part.mkv", "--frames 3:7 --lossless");
    EXPECT_EQ(Probe("-select_streams v -show_entries frame=pts_time -of csv=p=0", video),
              "0.000000\n0.040000\n0.080000\n0.120000\n");
    const std::string sound = Probe("-select_streams a -show_entries packet=pts_time -of csv=p=0", video);
    ASSERT_NE(sound, "");
    std::istringstream lines(sound);
    for (double t; lines >> t;) {
        EXPECT_GE(t, 0.0);
        EXPECT_LT(t, 0.16);
    }
}

// Several pictures filtered at once, each by an instance of its own, give
// the same file as one after another: the same pictures, in the same order,
// with the sound and subtitles where they were.
TEST_F(MediaCli, FrameThreadsGiveTheSameOutput) {
    struct Run {
        const char* filter;
        const char* options;
    };
    int number = 0;
    // --preset auto sets the controls from the first picture: every
    // instance must get them before it filters.
    for (const Run& run : {Run{"velmar", "--set iterations=2"}, Run{"tessolve", "--set n-shift=8"},
                           Run{"tessolve", "--compare"}, Run{"tessolve", "--preset auto"}}) {
        ++number;
        if (std::string(run.filter) == "tessolve" && !TessolveBuilt()) continue;
        std::string one;
        for (const char* frame_threads : {"1", "3", "4", "auto"}) {
            const fs::path out = dir_ / ("run" + std::to_string(number) + "_" + frame_threads + ".mkv");
            const CommandResult r = Ycf(std::string(run.filter) + " " + run.options + " --threads 4 --frame-threads " +
                                        frame_threads + " " + Q(kInputs / "clip.mkv") + " " + Q(out));
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::string packets = Packets(out, "v") + Packets(out, "a") + Packets(out, "s");
            if (one.empty())
                one = packets;
            else
                EXPECT_EQ(packets, one) << run.filter << " " << run.options << ", --frame-threads " << frame_threads;
        }
        EXPECT_NE(one.find('\n'), std::string::npos);
    }
}

// --threads is the whole run's budget: the encoder gets no more threads
// either. x264 writes the thread count it ran with into the stream (it
// would choose 3 by itself for pictures 96 rows high on any machine with
// two cores or more).
TEST_F(MediaCli, ThreadsAlsoBoundTheEncoder) {
    for (const char* threads : {"1", "2"}) {
        const fs::path out = dir_ / ("x264_" + std::string(threads) + ".mp4");
        const CommandResult r = Ycf("velmar --set strength=0 --threads " + std::string(threads) + " " +
                                    Q(kInputs / "clip.mkv") + " " + Q(out));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string stream = yc::testing::Slurp(out);
        const size_t at = stream.find(" threads=");
        ASSERT_NE(at, std::string::npos) << "no x264 settings in " << out;
        const std::string written = stream.substr(at + 1, stream.find(' ', at + 1) - at - 1);
        EXPECT_EQ(written, "threads=" + std::string(threads));
    }
}

// Frame threads need no temporary directory: built-in filters make their
// instances in this process, and a plug-in given by path is copied into
// memory files. A temporary directory that does not exist or cannot be
// written changes nothing in the result.
TEST_F(MediaCli, FrameThreadsNeedNoTemporaryDirectory) {
    const std::string velmar_path = VELMAR_PLUGIN_PATH;
    const fs::path expected = dir_ / "one_at_a_time.mkv";
    CommandResult r = Ycf("velmar --set iterations=2 " + Q(kInputs / "clip.mkv") + " " + Q(expected));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string want = Packets(expected, "v");
    ASSERT_NE(want.find('\n'), std::string::npos);
    struct Case {
        std::string filter;
        const char* tmpdir;
    };
    int number = 0;
    for (const Case& c : {Case{"velmar", "/nonexistent/ycfilter-tmp"}, Case{"velmar", "/proc"},
                          Case{velmar_path, "/nonexistent/ycfilter-tmp"}, Case{velmar_path, "/proc"}}) {
        const fs::path out = dir_ / ("threads" + std::to_string(++number) + ".mkv");
        r = RunCommand(std::string("TMPDIR=") + c.tmpdir + " " + YCFILTER_PATH + " " + Q(c.filter) +
                           " --set iterations=2 --threads 3 --frame-threads 3 " + Q(kInputs / "clip.mkv") + " " +
                           Q(out),
                       dir_);
        ASSERT_EQ(r.exit_code, 0) << c.filter << " with TMPDIR " << c.tmpdir << ": " << r.err;
        EXPECT_EQ(Packets(out, "v"), want) << c.filter << " with TMPDIR " << c.tmpdir;
    }
}

// A memory file system mounted noexec, as hardened systems mount /tmp:
// nothing written there can be mapped as code. Unmounted when done.
class NoexecMount {
public:
    explicit NoexecMount(const fs::path& where) : where_(where) {
        fs::create_directories(where_);
        mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=64m") == 0;
    }
    ~NoexecMount() {
        if (mounted_) umount2(where_.c_str(), MNT_DETACH);
    }
    NoexecMount(const NoexecMount&) = delete;
    NoexecMount& operator=(const NoexecMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path where_;
    bool mounted_ = false;
};

// The same with a real noexec mount as TMPDIR, where a plug-in library
// copied into a file there could not be loaded at all. Needs the right to
// mount (root in CI); skipped elsewhere.
TEST_F(MediaCli, FrameThreadsWorkWithANoexecTemporaryDirectory) {
    const NoexecMount tmp(dir_ / "noexec");
    if (!tmp.mounted()) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    const std::string velmar_path = VELMAR_PLUGIN_PATH;
    const fs::path expected = dir_ / "one_at_a_time.mkv";
    CommandResult r = Ycf("velmar " + Q(kInputs / "clip.mkv") + " " + Q(expected));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string want = Packets(expected, "v");
    int number = 0;
    for (const std::string& filter : {std::string("velmar"), velmar_path}) {
        const fs::path out = dir_ / ("noexec" + std::to_string(++number) + ".mkv");
        r = RunCommand("TMPDIR=" + Q(dir_ / "noexec") + " " + YCFILTER_PATH + " " + Q(filter) + " --frame-threads 2 " +
                           Q(kInputs / "clip.mkv") + " " + Q(out),
                       dir_);
        ASSERT_EQ(r.exit_code, 0) << filter << ": " << r.err;
        EXPECT_EQ(Packets(out, "v"), want) << filter;
        EXPECT_TRUE(fs::is_empty(dir_ / "noexec")) << filter << " left files in TMPDIR";
    }
}

TEST_F(MediaCli, CompareShowsSourceLeftAndResultRight) {
    const auto source = ReadFrames(HostFrames(kInputs / "photo.png", "source.yc"), kWidth, kHeight);
    CommandResult r = Ycf("velmar --set iterations=3 " + Q(kInputs / "photo.png") + " " + Q(dir_ / "result.yc"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto result = ReadFrames(dir_ / "result.yc", kWidth, kHeight);
    r = Ycf("velmar --set iterations=3 --compare " + Q(kInputs / "photo.png") + " " + Q(dir_ / "both.yc"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto both = ReadFrames(dir_ / "both.yc", 2 * kWidth, kHeight);
    ASSERT_EQ(both.size(), 1u);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y * kWidth + x);
            ASSERT_TRUE(both[0][static_cast<size_t>(y * 2 * kWidth + x)] == source[0][i]) << x << "," << y;
            ASSERT_TRUE(both[0][static_cast<size_t>(y * 2 * kWidth + kWidth + x)] == result[0][i]) << x << "," << y;
        }
    r = Ycf("velmar --compare " + Q(kInputs / "photo.png") + " " + Q(dir_ / "both.png"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Probe("-show_entries stream=width,height,pix_fmt -of csv=p=0", dir_ / "both.png"), "320,96,rgb24\n");
}

TEST_F(MediaCli, ReplacesAnExistingOutputOnlyWithOverwrite) {
    std::ofstream(dir_ / "out.png") << "precious";
    CommandResult r = Ycf("velmar " + Q(kInputs / "photo.png") + " " + Q(dir_ / "out.png"));
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("exists: add --overwrite"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir_ / "out.png"), "precious");
    r = Ycf("velmar --overwrite " + Q(kInputs / "photo.png") + " " + Q(dir_ / "out.png"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Probe("-show_entries stream=codec_name -of csv=p=0", dir_ / "out.png"), "png\n");
}

// On a terminal the progress line counts the frames and the output's size;
// --quiet silences it.
TEST_F(MediaCli, ShowsProgressOnlyOnATerminal) {
    if (RunCommand("command -v script", dir_).exit_code != 0) GTEST_SKIP() << "util-linux script is not installed";
    const std::string run = std::string(YCFILTER_PATH) + " velmar " + kInputs.string() + "/clip.mkv " + dir_.string();
    CommandResult r = RunCommand("script -qec '" + run + "/a.mkv' /dev/null", dir_);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("frame 10 of 10 (100%)"), std::string::npos) << r.out;
    // The last line ends with the output's size, as ffmpeg's "size=" does.
    const std::string last = r.out.substr(r.out.rfind("frame 10 of 10"));
    const long kilobytes = (static_cast<long>(fs::file_size(dir_ / "a.mkv")) + 1023) / 1024;
    EXPECT_NE(last.find(", " + std::to_string(kilobytes) + " kB"), std::string::npos) << last;
    r = RunCommand("script -qec '" + run + "/b.mkv --quiet' /dev/null", dir_);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("frame"), std::string::npos) << r.out;
}

TEST_F(MediaCli, HelpShowsTheMediaForms) {
    const CommandResult r = Ycf("--help");
    ASSERT_EQ(r.exit_code, 0);
    for (const char* text : {"ycfilter tessolve holiday.mp4 clean.mkv", "--frames A:B", "--compare", "--overwrite",
                             "--codec NAME", "--crf N", "--depth BITS", "--quiet"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// A source made with FFmpeg's tools for one property a copy must keep.
struct KeptCase {
    const char* what;
    std::string make;  // shell command that writes the input (FFMPEG: the tool) in the test directory
    const char* input;
    const char* output;
    std::vector<std::string> expected;  // lines of the output's ffprobe listing
};

class MediaKeeps : public MediaCli, public ::testing::WithParamInterface<KeptCase> {};

// Rotation, HDR10 descriptions, chapters, attachments, interlacing, time
// codes and tags survive the filter, as they survive FFmpeg's -c copy.
TEST_P(MediaKeeps, WhatTheSourceCarries) {
    const KeptCase& c = GetParam();
    std::string make = c.make;
    for (size_t at; (at = make.find("FFMPEG")) != std::string::npos;)
        make.replace(at, 6, std::string(FFMPEG_PATH) + " -v error -y");
    const CommandResult made = RunCommand("cd " + Q(dir_) + " && " + make, dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const CommandResult r = Ycf("velmar --quiet " + Q(dir_ / c.input) + " " + Q(dir_ / c.output));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string listing = Probe("-show_streams -show_chapters -show_format", dir_ / c.output);
    for (const std::string& line : c.expected)
        EXPECT_NE(listing.find("\n" + line + "\n"), std::string::npos) << c.what << ": " << line << " missing in\n"
                                                                       << listing;
}

const std::string kSmallClip = "-f lavfi -t 0.4 -i testsrc2=size=160x96:rate=25 ";

INSTANTIATE_TEST_SUITE_P(
    Table, MediaKeeps,
    ::testing::Values(
        KeptCase{"rotation",
                 "FFMPEG " + kSmallClip +
                     "-c:v libx264 plain.mp4 && FFMPEG -i plain.mp4 -c copy -metadata:s:v:0 rotate=90 in.mp4",
                 "in.mp4",
                 "out.mp4",
                 {"rotation=90"}},
        KeptCase{"HDR10",
                 "FFMPEG " + kSmallClip +
                     "-pix_fmt yuv420p10le -c:v libx265 -x265-params "
                     "'log-level=error:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L("
                     "10000000,1):max-cll=1000,400' "
                     "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc in.mkv",
                 "in.mkv",
                 "out.mkv",
                 {"max_content=1000", "max_average=400", "max_luminance=1000/1", "color_transfer=smpte2084",
                  "color_primaries=bt2020", "pix_fmt=yuv420p10le"}},
        KeptCase{"chapters and attachments",
                 "printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=200\\ntitle=One\\n"
                 "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=200\\nEND=400\\ntitle=Two\\n' > chapters.txt && head -c 999 "
                 "/dev/zero > font.ttf && "
                 "FFMPEG " +
                     kSmallClip +
                     "-i chapters.txt -map 0 -map_metadata 1 -c:v ffv1 -attach font.ttf "
                     "-metadata:s:t mimetype=font/ttf -metadata:s:t filename=font.ttf in.mkv",
                 "in.mkv",
                 "out.mkv",
                 {"TAG:title=One", "TAG:title=Two", "end_time=0.400000", "codec_type=attachment",
                  "TAG:filename=font.ttf", "TAG:mimetype=font/ttf"}},
        KeptCase{"interlaced",
                 "FFMPEG -f lavfi -i testsrc2=size=720x576:rate=25 -t 0.2 -vf setfield=tff -c:v mpeg2video "
                 "-flags +ildct+ilme -top 1 in.mpg",
                 "in.mpg",
                 "out.mkv",
                 {"field_order=tt"}},
        KeptCase{"interlaced into MPEG-2 by default",
                 "FFMPEG -f lavfi -i testsrc2=size=720x576:rate=25 -t 0.2 -vf setfield=bff "
                 "-c:v mpeg2video -flags +ildct+ilme -top 0 in.mpg",
                 "in.mpg",
                 "out.mpg",
                 {"codec_name=mpeg2video", "field_order=bb"}},
        // The pictures decide where the container's field order disagrees.
        KeptCase{"progressive pictures in a container saying interlaced",
                 "FFMPEG " + kSmallClip + "-c:v libx264 p.mkv && FFMPEG -i p.mkv -c copy -field_order bb in.mkv",
                 "in.mkv",
                 "out.mkv",
                 {"field_order=progressive"}},
        KeptCase{"interlaced pictures in a container saying progressive",
                 "FFMPEG -f lavfi -i testsrc2=size=720x576:rate=25 -t 0.2 -vf setfield=tff -c:v mpeg2video "
                 "-flags +ildct+ilme -top 1 i.mkv && FFMPEG -i i.mkv -c copy -field_order progressive in.mkv",
                 "in.mkv",
                 "out.mkv",
                 {"field_order=tt"}},
        KeptCase{"time code and tags",
                 "FFMPEG " + kSmallClip +
                     "-c:v libx264 -timecode 01:00:00:00 -metadata title=Holiday "
                     "-metadata:s:v language=fra in.mov",
                 "in.mov",
                 "out.mov",
                 {"TAG:timecode=01:00:00:00", "TAG:title=Holiday", "TAG:language=fra"}}),
    [](const ::testing::TestParamInfo<KeptCase>& param_info) {
        std::string name = param_info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Pictures with an alpha channel, made in the test directory: opaque
// everywhere (a GIF, which FFmpeg decodes with alpha; an RGBA PNG), with
// one transparent pixel, and a clip whose third picture alone has one.
const std::string kAlphaInputs =
    "FFMPEG -f lavfi -i testsrc2=size=32x24:rate=5 -t 0.6 opaque.gif && "
    "FFMPEG -f lavfi -i testsrc2=size=32x24 -frames:v 1 -pix_fmt rgba opaque.png && "
    "FFMPEG -f lavfi -i testsrc2=size=32x24 -frames:v 1 "
    "-vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(eq(X,5)*eq(Y,7),0,255)'\" clear.png && "
    "FFMPEG -f lavfi -i testsrc2=size=32x24:rate=5 -frames:v 3 "
    "-vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(eq(N,2)*eq(X,5)*eq(Y,7),254,255)'\" "
    "-c:v ffv1 late.mkv";

struct AlphaCase {
    const char* what;
    const char* args;     // INPUT and OUTPUT with options, run in the test directory
    const char* output;   // the file written; nullptr: refused, nothing written
    const char* pix_fmt;  // of the output, or "" when any will do
    std::string err;      // all of standard error
};

void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.what; }

class MediaAlpha : public MediaCli, public ::testing::WithParamInterface<AlphaCase> {};

// Transparency the output cannot keep is refused, but only where a picture
// has some: an alpha channel opaque everywhere is left out with a note.
// --alpha drop leaves it out without a word.
TEST_P(MediaAlpha, IsDroppedOnlyWhereOpaqueOrAsked) {
    const AlphaCase& c = GetParam();
    std::string make = kAlphaInputs;
    for (size_t at; (at = make.find("FFMPEG")) != std::string::npos;)
        make.replace(at, 6, std::string(FFMPEG_PATH) + " -v error -y");
    const CommandResult made = RunCommand("cd " + Q(dir_) + " && " + make, dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::vector<std::string> inputs{"clear.png", "late.mkv", "opaque.gif", "opaque.png"};
    const CommandResult r = RunCommand("cd " + Q(dir_) + " && " + YCFILTER_PATH + " velmar " + c.args, dir_);
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (c.output == nullptr) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(names, inputs);
        return;
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (*c.pix_fmt != '\0') {
        EXPECT_EQ(Probe("-show_entries stream=pix_fmt -of csv=p=0", dir_ / c.output), std::string(c.pix_fmt) + "\n");
    }
}

std::string Refused(const std::string& encoder) {
    return "ycfilter: the input has transparent pixels, which the " + encoder +
           " encoder cannot keep: --alpha drop writes the pictures without them; .png, .mkv with --lossless (FFV1), "
           ".mov with "
           "--codec prores_ks and .webm keep them\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaAlpha,
    ::testing::Values(
        AlphaCase{"opaque GIF into MP4", "opaque.gif out.mp4", "out.mp4", "yuv420p",
                  "ycfilter: note: opaque.gif's alpha channel is opaque in every picture: written without it\n"},
        AlphaCase{"opaque GIF into GIF", "opaque.gif out.gif", "out.gif", "",
                  "ycfilter: note: opaque.gif's alpha channel is opaque in every picture: written without it\n"},
        AlphaCase{"opaque PNG into JPEG", "opaque.png out.jpg", "out.jpg", "yuvj444p",
                  "ycfilter: note: opaque.png's alpha channel is opaque in every picture: written without it\n"},
        AlphaCase{"opaque PNG into PNG keeps it", "opaque.png out.png", "out.png", "rgba", ""},
        AlphaCase{"a transparent pixel into JPEG", "clear.png out.jpg", nullptr, "", Refused("mjpeg")},
        AlphaCase{"a translucent pixel in the third picture", "late.mkv out.mp4", nullptr, "", Refused("libx264")},
        AlphaCase{"drop a transparent pixel into JPEG", "--alpha drop clear.png out.jpg", "out.jpg", "yuvj444p", ""},
        AlphaCase{"drop the third picture's", "--alpha drop late.mkv out.mp4", "out.mp4", "yuv420p", ""},
        AlphaCase{"drop into PNG", "--alpha drop clear.png out.png", "out.png", "rgb24", ""},
        AlphaCase{"keep into PNG", "--alpha keep clear.png out.png", "out.png", "rgba", ""}),
    [](const ::testing::TestParamInfo<AlphaCase>& param_info) {
        std::string name = param_info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

struct TurnCase {
    const char* what;
    int angle;                 // av_display_rotation_set's: a player turns the stored pictures clockwise by it
    bool hflip, vflip;         // mirrorings the matrix adds (after the turn)
    const char* args;          // ycfilter's options and OUTPUT, after INPUT
    const char* output;        // the file written
    const char* size;          // its stored width x height (the input stores 32x24)
    const char* reference;     // ffmpeg's filter graph from the input [0:v] to what a player shows of the output
    const char* reading = "";  // ffmpeg's options for reading the input: -noautorotate for the stored pictures
    std::string err = "";      // all of ycfilter's standard error
};

// Copies the video of `from` into `to` with a display matrix of its own:
// the matrices phones write (turns), and mirrored ones, which FFmpeg 5.1's
// command line cannot write. Returns what went wrong, or "".
std::string CopyWithDisplayMatrix(const fs::path& from, const fs::path& to, const TurnCase& c) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0) return "cannot open " + from.string();
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        in, [](AVFormatContext* f) { avformat_close_input(&f); });
    AVFormatContext* out = nullptr;
    if (avformat_find_stream_info(in, nullptr) < 0 ||
        avformat_alloc_output_context2(&out, nullptr, nullptr, to.c_str()) < 0)
        return "cannot read " + from.string();
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(out, [](AVFormatContext* f) {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    });
    AVStream* video = avformat_new_stream(out, nullptr);
    if (!video || avcodec_parameters_copy(video->codecpar, in->streams[0]->codecpar) < 0) return "out of memory";
    video->codecpar->codec_tag = 0;
    video->time_base = in->streams[0]->time_base;
    auto* matrix =
        reinterpret_cast<int32_t*>(av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!matrix) return "out of memory";
    av_display_rotation_set(matrix, c.angle);
    av_display_matrix_flip(matrix, c.hflip, c.vflip);
    if (avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0)
        return "cannot write " + to.string();
    AVPacket* packet = av_packet_alloc();
    int error = 0;
    while (packet && error >= 0 && av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == 0) {
            av_packet_rescale_ts(packet, in->streams[0]->time_base, video->time_base);
            error = av_interleaved_write_frame(out, packet);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (error < 0 || av_write_trailer(out) < 0) return "cannot write " + to.string();
    return "";
}

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.what; }

class MediaTurns : public MediaCli, public ::testing::WithParamInterface<TurnCase> {};

// A phone clip stored on its side shows upright wherever FFmpeg shows it
// upright: turned after the filter into outputs that cannot carry the
// display matrix, the matrix kept where it can be. Players (and ffmpeg,
// reading the output) turn what the matrix says, so the pictures a player
// shows are compared, at strength 0 where velmar passes them through.
TEST_P(MediaTurns, ShowUprightAsWithFfmpeg) {
    const TurnCase& c = GetParam();
    const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -y ";
    const CommandResult made = RunCommand(
        "cd " + Q(dir_) + " && " + ffmpeg +
            "-f lavfi -i testsrc2=size=32x24:rate=5 -frames:v 2 -c:v libx264 -pix_fmt yuv444p -qp 0 stored.mp4",
        dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_EQ(CopyWithDisplayMatrix(dir_ / "stored.mp4", dir_ / "in.mp4", c), "");
    const CommandResult r = RunCommand(
        "cd " + Q(dir_) + " && " + YCFILTER_PATH + " velmar --quiet --set strength=0 in.mp4 " + c.args, dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    std::string size = Probe("-show_entries stream=width,height -of default=nw=1:nk=1", dir_ / c.output);
    size[size.find('\n')] = 'x';
    EXPECT_EQ(size, std::string(c.size) + "\n");
    // The output as a player shows it against the input as ffmpeg shows it.
    const CommandResult psnr = RunCommand("cd " + Q(dir_) + " && " + FFMPEG_PATH + " -i " + c.output + " " + c.reading +
                                              " -i in.mp4 -lavfi \"[0:v]format=rgb24[out];[1:v]" + c.reference +
                                              ",format=rgb24[shown];[out][shown]psnr\" -f null - 2>&1 | grep -o "
                                              "'average:[^ ]*'",
                                          dir_);
    ASSERT_EQ(psnr.exit_code, 0) << "ffmpeg found no match of the sizes: " << psnr.out;
    const std::string average = psnr.out.substr(8, psnr.out.find('\n') - 8);
    // JPEG's losses stay above 35 dB; a picture turned the wrong way is below 20.
    EXPECT_TRUE(average == "inf" || std::stod(average) > 30.0) << average;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaTurns,
    ::testing::Values(
        // angle, hflip, vflip, options and OUTPUT, the file, its size, what a player shows of the input
        TurnCase{"quarter turn into PNG", 90, false, false, "--frames 0:1 out.png", "out.png", "24x32", "null"},
        TurnCase{"half turn into PNG", 180, false, false, "--frames 0:1 out.png", "out.png", "32x24", "null"},
        TurnCase{"three quarters into PNG", -90, false, false, "--frames 0:1 out.png", "out.png", "24x32", "null"},
        TurnCase{"quarter turn into JPEG", -90, false, false, "--frames 0:1 out.jpg", "out.jpg", "24x32", "null"},
        TurnCase{"mirrored into PNG", 0, true, false, "--frames 0:1 out.png", "out.png", "32x24", "null"},
        TurnCase{"upside down into PNG", 0, false, true, "--frames 0:1 out.png", "out.png", "32x24", "null"},
        TurnCase{"quarter turn mirrored into PNG", 90, true, false, "--frames 0:1 out.png", "out.png", "24x32", "null"},
        TurnCase{"three quarters mirrored into PNG", -90, true, false, "--frames 0:1 out.png", "out.png", "24x32",
                 "null"},
        TurnCase{"quarter turn into Matroska", 90, false, false, "--lossless out.mkv", "out.mkv", "24x32", "null"},
        TurnCase{"half turn into Matroska", 180, false, false, "--lossless out.mkv", "out.mkv", "32x24", "null"},
        TurnCase{"QuickTime carries the matrix", 90, false, false, "--codec png out.mov", "out.mov", "32x24", "null"},
        TurnCase{"compared side by side", 90, false, false, "--frames 0:1 --compare out.png", "out.png", "48x32",
                 "split[a][b];[a][b]hstack"},
        TurnCase{"as stored when asked", 90, false, false, "--frames 0:1 --no-autorotate out.png", "out.png", "32x24",
                 "null", "-noautorotate"},
        TurnCase{"not a quarter turn", 30, false, false, "--frames 0:1 out.png", "out.png", "32x24", "null",
                 "-noautorotate",
                 "ycfilter: note: the display matrix turns the pictures by -30°, not a quarter turn: written as "
                 "stored\n"}),
    [](const ::testing::TestParamInfo<TurnCase>& param_info) {
        std::string name = param_info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// MPEG-TS recordings start late (1.4 s is FFmpeg's own default, broadcast
// captures start anywhere) and are joined end to end with cat: every
// packet's time comes out as FFmpeg's -c copy gives it.
TEST_F(MediaCli, KeepsTimingAsFfmpegCopyDoes) {
    const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -y ";
    const std::string make =
        ffmpeg + "-f lavfi -i testsrc2=size=160x96:rate=25 -f lavfi -i sine -t 1 -c:v libx264 -c:a mp2 ";
    const CommandResult made = RunCommand("cd " + Q(dir_) + " && " + make + "-output_ts_offset 1.4 late.ts && " + make +
                                              "-output_ts_offset 3600 hour.ts && cat late.ts late.ts > joined.ts",
                                          dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    for (const char* input : {"late.ts", "hour.ts", "joined.ts"}) {
        const fs::path copy = dir_ / (std::string(input) + ".copy.mkv");
        const fs::path ours = dir_ / (std::string(input) + ".ours.mkv");
        ASSERT_EQ(RunCommand(ffmpeg + "-i " + Q(dir_ / input) + " -c copy " + Q(copy), dir_).exit_code, 0);
        const CommandResult r = Ycf("velmar --quiet " + Q(dir_ / input) + " " + Q(ours));
        ASSERT_EQ(r.exit_code, 0) << input << ": " << r.err;
        for (const char* stream : {"v", "a"}) {
            // In presentation order: the copy keeps H.264's packets in decoding order.
            const std::string times =
                "-select_streams " + std::string(stream) + " -show_entries frame=pts_time -of csv=p=0";
            // Numbers only: ffprobe adds empty fields for frames with side data.
            auto numbers = [](const std::string& text) {
                std::string list;
                std::istringstream in(text);
                for (std::string line; std::getline(in, line);)
                    if (const size_t end = line.find_first_not_of("0123456789.-"); end != 0 && !line.empty())
                        list += line.substr(0, end) + "\n";
                return list;
            };
            const std::string want = numbers(Probe(times, copy)), got = numbers(Probe(times, ours));
            EXPECT_NE(want, "");
            EXPECT_EQ(got, want) << input << " stream " << stream;
        }
        EXPECT_EQ(Probe("-show_entries format=duration -of csv=p=0", ours),
                  Probe("-show_entries format=duration -of csv=p=0", copy))
            << input;
    }
}

// A file cut short fails with how far reading got and leaves nothing
// behind; --keep-partial writes the pictures that could be read and warns.
TEST_F(MediaCli, ReportsAnInputCutShort) {
    const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -y ";
    const CommandResult made = RunCommand("cd " + Q(dir_) + " && " + ffmpeg +
                                              "-f lavfi -i testsrc2=size=160x96:rate=25 -t 2 -c:v ffv1 whole.mkv && " +
                                              "head -c $(( $(stat -c %s whole.mkv) / 2 )) whole.mkv > cut.mkv",
                                          dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    CommandResult r = Ycf("velmar --quiet " + Q(dir_ / "cut.mkv") + " " + Q(dir_ / "out.mkv"));
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("cannot read " + (dir_ / "cut.mkv").string() + " to its end"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--keep-partial"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.mkv"));

    r = Ycf("velmar --quiet --keep-partial " + Q(dir_ / "cut.mkv") + " " + Q(dir_ / "out.mkv"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("ycfilter: warning: "), std::string::npos) << r.err;
    const int frames =
        std::stoi(Probe("-count_frames -show_entries stream=nb_read_frames -of csv=p=0", dir_ / "out.mkv"));
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 50);
    EXPECT_NE(
        r.err.find(std::to_string(frames) + " pictures were read; " + (dir_ / "out.mkv").string() + " holds them"),
        std::string::npos)
        << r.err;

    r = Ycf("velmar --quiet " + Q(dir_ / "whole.mkv") + " " + Q(dir_ / "whole_out.mkv"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

struct BadCase {
    const char* what;
    std::string prepare;  // shell command run in the test directory first ("" for none)
    std::string args;     // CLIP, PHOTO: the made inputs, FFMPEG: the tool; other files are in the test directory
    const char* message;
};

class MediaErrors : public MediaCli, public ::testing::WithParamInterface<BadCase> {};

// One clear line, a non-zero exit, and the directory as it was: no output
// file, no temporary one.
TEST_P(MediaErrors, FailCleanly) {
    const BadCase& c = GetParam();
    auto expand = [](std::string text) {
        for (auto [token, path] :
             {std::pair{"CLIP", Q(kInputs / "clip.mkv")}, std::pair{"PHOTO", Q(kInputs / "photo.png")},
              std::pair{"FFMPEG", std::string(FFMPEG_PATH)}}) {
            std::string expanded;
            size_t from = 0;
            for (size_t at; (at = text.find(token, from)) != std::string::npos; from = at + std::strlen(token))
                expanded += text.substr(from, at - from) + path;
            text = expanded + text.substr(from);
        }
        return text;
    };
    if (!c.prepare.empty()) {
        const CommandResult p = RunCommand("cd " + Q(dir_) + " && " + expand(c.prepare), dir_);
        ASSERT_EQ(p.exit_code, 0) << p.err;
    }
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    const std::string args = expand(c.args);
    // A full disk is a file size limit; a huge picture must be refused
    // within an address space below its size (16000x16000 RGB: 732 MiB for
    // the decoder alone, 1.4 GiB as the host's image).
    const std::string what = c.what;
    const std::string limit = what.find("full") != std::string::npos   ? "trap '' XFSZ; ulimit -f 64; "
                              : what.find("huge") != std::string::npos ? testing::AddressSpaceLimit(600000)
                                                                       : "";
    const CommandResult r = RunCommand("cd " + Q(dir_) + " && " + limit + YCFILTER_PATH + " " + args, dir_);
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.err.find("ycfilter: "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(listing(), before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaErrors,
    ::testing::Values(
        BadCase{"garbage", "head -c 5000 /dev/urandom > junk.mp4", "velmar junk.mp4 out.mkv", "cannot read"},
        BadCase{"text as a picture", "echo hello > note.png", "velmar note.png out.png", "cannot read"},
        BadCase{"cut-off picture", "head -c 3000 PHOTO > cut.png", "velmar cut.png out.png", "cannot read cut.png"},
        BadCase{"huge declared picture",
                "FFMPEG -v error -f lavfi -i color=c=red:s=16000x16000 -frames:v 1 -pix_fmt rgb24 big.png",
                "velmar big.png out.png", "16000x16000 exceeds"},
        BadCase{"sound only", "FFMPEG -v error -f lavfi -i sine -t 0.2 tone.wav", "velmar tone.wav out.mkv",
                "holds no picture or video stream"},
        BadCase{"unknown codec", "", "velmar --codec nosuch CLIP out.mkv", "unknown codec 'nosuch'"},
        BadCase{"sound codec", "", "velmar --codec aac CLIP out.mkv", "does not encode pictures"},
        BadCase{"codec the container cannot hold", "", "velmar --codec ffv1 PHOTO out.mp4", "cannot hold ffv1 video"},
        BadCase{"subtitles MP4 cannot hold", "", "velmar --subtitles copy CLIP out.mp4",
                "subtitles (stream #2) cannot go into .mp4: --subtitles none drops them"},
        BadCase{
            "subtitles Matroska cannot hold either",
            "FFMPEG -v error -i CLIP -map 0:v -map 0:s -c:v libx264 -c:s mov_text sub.mp4",
            "velmar --subtitles copy sub.mp4 out.mkv",
            "mov_text subtitles (stream #1) cannot go into .mkv: --subtitles none drops them, without --subtitles copy "
            "they become ass\n"},
        BadCase{"unknown extension", "", "velmar PHOTO out.xyz", "cannot tell the format of out.xyz"},
        BadCase{"unwritable directory", "", "velmar PHOTO no/such/dir/out.png", "cannot write no/such/dir/out.png"},
        BadCase{"disk full", "", "velmar --lossless --depth 16 CLIP big.mkv", "cannot write big.mkv: File too large"},
        BadCase{"video into one picture", "", "velmar CLIP out.png", "holds a single picture but"},
        BadCase{"range past the end", "", "velmar --frames 20:30 CLIP out.mkv", "selects no frames"},
        BadCase{"start past the end", "", "velmar --start 1:00 CLIP out.mkv", "--start selects no pictures of"},
        BadCase{"frames and times at once", "", "velmar --frames 2:5 --duration 0.5 CLIP out.mkv",
                "--duration and --frames cannot be combined: choose the pictures by time or by number"},
        BadCase{"time not in FFmpeg's syntax", "", "velmar --start 1:75 CLIP out.mkv",
                "--start '1:75' is not a time: seconds (12, 1.5) or [HH:]MM:SS[.frac]"},
        BadCase{"start on raw frames", "head -c 600 /dev/zero > in.yc", "velmar --start 1 --size 10x10 in.yc out.yc",
                "--start is for pictures and video: raw frames hold one stream"},
        BadCase{"existing output", "echo keep > out.mkv", "velmar CLIP out.mkv", "out.mkv exists"},
        BadCase{"size with a media input", "", "velmar --size 8x8 CLIP out.mkv", "--size is for raw .yc input"},
        BadCase{"pitch too large for a tall picture",
                "FFMPEG -v error -f lavfi -i color=c=red:s=16x8192 -frames:v 1 tall.png",
                "velmar --pitch 65536 tall.png out.png", "--pitch 65536 is too large for 8192 rows"},
        BadCase{"crf for a lossless codec", "", "velmar --crf 20 CLIP out.nut", "has no crf setting"},
        BadCase{"depth the codec lacks", "", "velmar --depth 16 PHOTO out.mp4", "takes no 16-bit pixel format"},
        BadCase{"encoder option on raw frames", "head -c 600 /dev/zero > in.yc",
                "velmar --codec ffv1 --size 10x10 in.yc out.yc", "--codec needs a picture or video as OUTPUT"}),
    [](const ::testing::TestParamInfo<BadCase>& param_info) {
        std::string name = param_info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
}  // namespace yc
