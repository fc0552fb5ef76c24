// ycfilter's output side as an FFmpeg user drives it: which streams are
// written (--video-stream, --audio, --subtitles), the encoder's settings
// (--encoder-preset, --bitrate, --pix-fmt, --encoder-opt), MP4 with its
// index in front, the pixel formats players decode, the default quality of
// every container's default codec, and pictures in RGB. Inputs are made by
// the ffmpeg command; results are read back with ffprobe's JSON output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/command.h"
#include "support/ffprobe.h"
#include "support/json.h"
#include "support/scratch_dir.h"
#include "tools/cli_options.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::Json;
using testing::JsonReader;
using testing::RunCommand;
using testing::Slurp;

// Per process: CTest runs the tests of this program in parallel processes.
const fs::path kInputs = fs::path(TEST_SCRATCH_DIR) / ("output-inputs-" + std::to_string(getpid()));
constexpr int kFrames = 50;  // two seconds at 25 frames per second

std::string Q(const fs::path& path) { return "'" + path.string() + "'"; }

// Makes the inputs once for all tests.
class OutputInputs : public ::testing::Environment {
public:
    void SetUp() override {
        fs::remove_all(kInputs);
        fs::create_directories(kInputs);
        std::FILE* srt = std::fopen((kInputs / "subs.srt").c_str(), "w");
        std::fputs("1\n00:00:00,000 --> 00:00:00,800\nfirst\n\n2\n00:00:01,000 --> 00:00:01,800\nsecond\n", srt);
        std::fclose(srt);
        const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -y ";
        const std::string clip = "testsrc2=s=160x120:r=25:d=2";
        const std::string sine = " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 ";
        for (const std::string& command : {
                 // Two video streams of different sizes, and sound.
                 ffmpeg + "-f lavfi -i " + clip + " -f lavfi -i testsrc=s=96x64:r=25:d=2" + sine +
                     "-map 0 -map 1 -map 2 -c:v ffv1 -c:a flac two_videos.mkv",
                 // AAC sound, which .webm cannot hold.
                 ffmpeg + "-f lavfi -i " + clip + sine + "-c:v libx264 -crf 12 -c:a aac aac.mp4",
                 // 8 kHz unsigned 8-bit mono without a named layout: no
                 // AC-3 rate, and a layout to be inferred.
                 ffmpeg + "-f lavfi -i " + clip +
                     " -f lavfi -i sine=sample_rate=8000:duration=2 -c:v ffv1 -c:a pcm_u8 mono_8k.mkv",
                 // Subtitles (SubRip), which .mp4 cannot hold.
                 ffmpeg + "-f lavfi -i " + clip + sine +
                     "-i subs.srt -map 0 -map 1 -map 2 -c:v ffv1 -c:a flac -c:s srt subs.mkv",
                 // Formats few players decode as H.264: ProRes 4:2:2 10-bit,
                 // 10-bit 4:2:0 H.264, 4:2:2, and an odd size.
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120:r=25:d=0.4 -c:v prores_ks prores.mov",
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120:r=25:d=0.4 -pix_fmt yuv420p10le -c:v libx264 -crf 10 "
                          "ten_bit.mp4",
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120:r=25:d=0.4 -pix_fmt yuv422p -c:v ffv1 four22.mkv",
                 ffmpeg + "-f lavfi -i testsrc=s=161x121:r=25:d=0.4 -pix_fmt yuv444p -c:v ffv1 odd.mkv",
                 // Clean pictures for the default qualities, noisy ones for
                 // bit rates (a clean clip never needs the rate asked for).
                 ffmpeg + "-f lavfi -i testsrc2=s=320x240:r=25:d=1 -pix_fmt yuv420p -c:v ffv1 clean.mkv",
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120:r=25:d=8 -vf noise=alls=20:allf=t -pix_fmt yuv420p "
                          "-c:v ffv1 noisy.mkv",
                 // One YCbCr picture, one grey, and both at 16 bits.
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120 -frames:v 1 -pix_fmt yuv420p picture.y4m",
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120 -frames:v 1 -pix_fmt gray grey.png",
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120 -frames:v 1 -pix_fmt rgb48be deep.png",
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120 -frames:v 1 -pix_fmt gray16be deep_grey.png",
                 // HDR: 10-bit BT.2020 with the PQ (HDR10) and HLG transfers.
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120:r=25:d=0.4 -pix_fmt yuv420p10le -color_primaries bt2020 "
                          "-color_trc smpte2084 -colorspace bt2020nc -c:v ffv1 pq.mkv",
                 ffmpeg + "-f lavfi -i testsrc2=s=160x120:r=25:d=0.4 -pix_fmt yuv420p10le -color_primaries bt2020 "
                          "-color_trc arib-std-b67 -colorspace bt2020nc -c:v ffv1 hlg.mkv",
             }) {
            const CommandResult r = RunCommand("cd " + Q(kInputs) + " && " + command, kInputs);
            if (r.exit_code != 0) {
                std::fprintf(stderr, "cannot make the test inputs: %s\n%s\n", command.c_str(), r.err.c_str());
                std::exit(1);
            }
        }
    }
    void TearDown() override { fs::remove_all(kInputs); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OutputInputs);

class OutputOptions : public ::testing::Test {
protected:
    void SetUp() override { dir_ = yc::testing::FreshScratchDir("output-"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // ycfilter with velmar at its defaults; `args` ends with INPUT OUTPUT
    // (INPUT in the inputs directory, OUTPUT in the test's own).
    CommandResult Run(const std::string& options, const std::string& input, const std::string& output) {
        return RunCommand(
            std::string(YCFILTER_PATH) + " velmar " + options + " " + Q(kInputs / input) + " " + Q(dir_ / output),
            dir_);
    }
    Json Probe(const std::string& entries, const fs::path& file) { return testing::ProbeJson(entries, file, dir_); }
    std::string StreamList(const fs::path& file) { return testing::StreamList(file, dir_); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }
    // A refusal: exit status 1, one line naming what was wrong, nothing written.
    void ExpectRefused(const CommandResult& r, const std::string& says) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind("ycfilter: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_TRUE(Files().empty()) << "left behind: " << Files().front();
    }
    fs::path dir_;
};

// ---------------------------------------------------------------------------
// Streams: which video is filtered, what becomes of sound and subtitles.

struct StreamCase {
    const char* name;
    const char* options;
    const char* input;
    const char* output;
    const char* streams;  // as StreamList gives them; empty: refused
    const char* says;     // in standard error (the note, or the refusal)
    int video_width;      // of the written video; 0: not checked
};

class StreamChoices : public OutputOptions, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamChoices, WritesTheChosenStreamsOrRefusesWithTheWaysOut) {
    const StreamCase& c = GetParam();
    const CommandResult r = Run(c.options, c.input, c.output);
    if (std::string(c.streams).empty()) {
        ExpectRefused(r, c.says);
        return;
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(StreamList(dir_ / c.output), c.streams);
    if (c.video_width != 0) {
        const Json probe = Probe("-select_streams v:0 -show_entries stream=width", dir_ / c.output);
        EXPECT_EQ(probe["streams"].items.at(0)["width"].Number(), c.video_width);
    }
}

const StreamCase kStreamCases[] = {
    {"best_video_with_a_note", "", "two_videos.mkv", "out.mkv", "video:h264 audio:flac",
     "two_videos.mkv's other video stream (#1) is not written: --video-stream N filters another", 160},
    {"second_video_stream", "--video-stream 1", "two_videos.mkv", "out.mkv", "video:h264 audio:flac",
     "other video stream (#0) is not written", 96},
    {"video_stream_that_is_sound", "--video-stream 2", "two_videos.mkv", "out.mkv", "",
     "--video-stream 2: stream #2 of", 0},
    {"video_stream_out_of_range", "--video-stream 7", "two_videos.mkv", "out.mkv", "", "has 3 streams", 0},
    {"aac_into_webm_as_opus", "", "aac.mp4", "out.webm", "video:vp9 audio:opus",
     "aac sound (stream #1) is re-encoded as opus for .webm, which cannot hold it", 0},
    {"aac_copy_into_webm_refused", "--audio copy", "aac.mp4", "out.webm", "", "--audio none drops it", 0},
    {"aac_dropped_for_webm", "--audio none", "aac.mp4", "out.webm", "video:vp9", "", 0},
    {"aac_as_libopus_for_webm", "--audio libopus", "aac.mp4", "out.webm", "video:vp9 audio:opus", "", 0},
    {"codec_name_opus_means_libopus", "--audio opus", "aac.mp4", "out.webm", "video:vp9 audio:opus", "", 0},
    {"flac_as_aac", "--audio aac", "two_videos.mkv", "out.mp4", "video:h264 audio:aac", "", 0},
    {"flac_as_mp3", "--audio mp3", "two_videos.mkv", "out.mkv", "video:h264 audio:mp3", "", 0},
    {"flac_as_ac3", "--audio ac3", "two_videos.mkv", "out.mkv", "video:h264 audio:ac3", "", 0},
    {"aac_as_flac", "--audio flac", "aac.mp4", "out.mkv", "video:h264 audio:flac", "", 0},
    {"mono_8k_as_ac3", "--audio ac3", "mono_8k.mkv", "out.mkv", "video:h264 audio:ac3", "", 0},
    {"flac_as_pcm", "--audio pcm_s16le", "two_videos.mkv", "out.mkv", "video:h264 audio:pcm_s16le", "", 0},
    {"encoder_the_container_cannot_hold", "--audio aac", "aac.mp4", "out.webm", "",
     "--audio aac: a .webm file cannot hold aac sound", 0},
    {"unknown_sound_encoder", "--audio nonesuch", "aac.mp4", "out.mkv", "", "--audio nonesuch: no such sound encoder",
     0},
    {"video_encoder_as_sound", "--audio libx264", "aac.mp4", "out.mkv", "", "does not encode sound", 0},
    {"subtitles_kept_in_mkv", "", "subs.mkv", "out.mkv", "video:h264 audio:flac subtitle:subrip", "", 0},
    {"subtitles_copied_into_mkv", "--subtitles copy", "subs.mkv", "out.mkv", "video:h264 audio:flac subtitle:subrip",
     "", 0},
    {"subtitles_dropped_from_mkv", "--subtitles none", "subs.mkv", "out.mkv", "video:h264 audio:flac", "", 0},
    {"subtitles_into_mp4_as_mov_text", "", "subs.mkv", "out.mp4", "video:h264 audio:aac subtitle:mov_text",
     "subrip subtitles (stream #2) become mov_text for .mp4", 0},
    {"subtitles_dropped_for_mp4", "--subtitles none", "subs.mkv", "out.mp4", "video:h264 audio:aac", "", 0},
    {"everything_but_video_dropped", "--subtitles none --audio none", "subs.mkv", "out.mp4", "video:h264", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Output, StreamChoices, ::testing::ValuesIn(kStreamCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Re-encoded sound keeps its place beside the video, and --frames cuts it
// where it cuts the copied packets.

struct SoundSpan {
    double start = 0.0;
    double end = 0.0;
};

struct TimingCase {
    const char* name;
    const char* codec;
    const char* output;
    const char* frames;  // --frames A:B, or empty
};

class ReencodedSound : public OutputOptions, public ::testing::WithParamInterface<TimingCase> {
protected:
    SoundSpan Span(const fs::path& file, const char* select) {
        const Json probe =
            Probe(std::string("-select_streams ") + select + " -show_entries packet=pts_time,duration_time", file);
        const std::vector<Json>& packets = probe["packets"].items;
        EXPECT_FALSE(packets.empty()) << file;
        SoundSpan span{1e9, -1e9};
        for (const Json& packet : packets) {
            const double start = packet["pts_time"].Number();
            span.start = std::min(span.start, start);
            span.end = std::max(span.end, start + (packet.Has("duration_time") ? packet["duration_time"].Number() : 0));
        }
        return span;
    }
};

TEST_P(ReencodedSound, StartsAndEndsWhereTheCopiedSoundDoes) {
    const TimingCase& c = GetParam();
    const std::string frames = *c.frames ? std::string("--frames ") + c.frames + " " : "";
    // The copy (FLAC into .mkv) is the reference: its packets are cut as
    // ffmpeg's -c copy cuts them.
    CommandResult r = Run(frames, "two_videos.mkv", "copied.mkv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run(frames + "--audio " + c.codec, "two_videos.mkv", c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const SoundSpan copied = Span(dir_ / "copied.mkv", "a:0");
    const SoundSpan encoded = Span(dir_ / c.output, "a:0");
    const SoundSpan video = Span(dir_ / c.output, "v:0");
    // Within an encoder frame (1024 AAC samples are 23 ms at 44.1 kHz) and
    // an encoder's priming.
    constexpr double kTolerance = 0.05;
    EXPECT_NEAR(encoded.start, copied.start, kTolerance);
    EXPECT_NEAR(encoded.end, copied.end, kTolerance);
    EXPECT_NEAR(encoded.start, video.start, kTolerance);
    EXPECT_NEAR(encoded.end, video.end, kTolerance + 0.1);  // FLAC's packets are 0.1 s long

    // And it is still the 440 Hz tone at FFmpeg's sine level (1/8 of full
    // scale): a wrong sample format or layout would give noise or silence.
    const fs::path samples = dir_ / "sound.f32";
    r = RunCommand(std::string(FFMPEG_PATH) + " -v error -i " + Q(dir_ / c.output) +
                       " -map 0:a:0 -ac 1 -ar 48000 -f f32le -acodec pcm_f32le " + Q(samples),
                   dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = Slurp(samples);
    std::vector<float> sound(bytes.size() / sizeof(float));
    std::memcpy(sound.data(), bytes.data(), sound.size() * sizeof(float));
    // The middle half, away from encoder start-up and the end.
    ASSERT_GT(sound.size(), 4800u);
    const size_t from = sound.size() / 4;
    const size_t to = sound.size() * 3 / 4;
    double energy = 0.0;
    int crossings = 0;
    for (size_t i = from; i < to; ++i) {
        energy += static_cast<double>(sound[i]) * sound[i];
        if (i > from && (sound[i - 1] < 0.0f) != (sound[i] < 0.0f)) ++crossings;
    }
    const double seconds = static_cast<double>(to - from) / 48000.0;
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(to - from)), 0.125 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(crossings / (2.0 * seconds), 440.0, 5.0);
}

const TimingCase kTimingCases[] = {
    {"aac_whole", "aac", "out.mp4", ""},          {"aac_cut", "aac", "out.mp4", "10:40"},
    {"opus_cut", "libopus", "out.webm", "10:40"}, {"mp3_late_start", "libmp3lame", "out.mkv", "25:"},
    {"pcm_cut", "pcm_s16le", "out.mkv", "5:30"},
};

INSTANTIATE_TEST_SUITE_P(Output, ReencodedSound, ::testing::ValuesIn(kTimingCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Encoder settings.

// The value of `key` in x264's settings, which it writes into the stream
// as text ("x264 - core ... options: cabac=1 ref=5 ... subme=8 ...").
int X264Setting(const std::string& file, const std::string& key) {
    const size_t options = file.find("options: ");
    if (options == std::string::npos) return -1;
    const size_t at = file.find(" " + key + "=", options);
    if (at == std::string::npos) return -1;
    return std::atoi(file.c_str() + at + key.size() + 2);
}

struct PresetCase {
    const char* preset;
    int subme;
    int ref;
};

class EncoderPreset : public OutputOptions, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(EncoderPreset, ReachesX264) {
    const PresetCase& c = GetParam();
    const CommandResult r = Run(std::string("--encoder-preset ") + c.preset, "clean.mkv", "out.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = Slurp(dir_ / "out.mp4");
    EXPECT_EQ(X264Setting(bytes, "subme"), c.subme);
    EXPECT_EQ(X264Setting(bytes, "ref"), c.ref);
}

// x264's own tables: ultrafast codes without subpel refinement, medium (its
// default, and ycfilter's) with 7, slow with 8 and five reference frames.
INSTANTIATE_TEST_SUITE_P(Output, EncoderPreset,
                         ::testing::Values(PresetCase{"ultrafast", 0, 1}, PresetCase{"veryfast", 2, 1},
                                           PresetCase{"slow", 8, 5}),
                         [](const auto& param_info) { return std::string(param_info.param.preset); });

TEST_F(OutputOptions, DefaultPresetIsX264sMedium) {
    const CommandResult r = Run("", "clean.mkv", "out.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(X264Setting(Slurp(dir_ / "out.mp4"), "subme"), 7);
}

struct BitRateCase {
    const char* output;
    const char* rate;
    double bits;
};

class BitRate : public OutputOptions, public ::testing::WithParamInterface<BitRateCase> {};

TEST_P(BitRate, IsMetWithinATolerance) {
    const BitRateCase& c = GetParam();
    const CommandResult r = Run(std::string("--bitrate ") + c.rate, "noisy.mkv", c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json probe = Probe("-show_entries format=bit_rate", dir_ / c.output);
    const double bits = probe["format"]["bit_rate"].Number();
    // Eight seconds are few for a rate control; the defaults (CRF 18,
    // qscale 2) give several times these rates on this noise. (MPEG-4
    // Part 2 cannot go below about 360 kbit/s here: its coarsest quantiser
    // is 31.)
    EXPECT_GT(bits, 0.7 * c.bits);
    EXPECT_LT(bits, 1.3 * c.bits);
}

INSTANTIATE_TEST_SUITE_P(Output, BitRate,
                         ::testing::Values(BitRateCase{"out.mp4", "250k", 250e3}, BitRateCase{"out.mp4", "1M", 1e6},
                                           BitRateCase{"out.avi", "500k", 500e3}, BitRateCase{"out.avi", "1M", 1e6}),
                         [](const auto& param_info) {
                             return std::string(param_info.param.output).substr(4) + "_" + param_info.param.rate;
                         });

TEST_F(OutputOptions, EncoderOptionReachesTheEncoder) {
    // g: frames from one key frame to the next, as ffmpeg's -g.
    const CommandResult r = Run("--encoder-opt g=5 --encoder-opt bf=0", "clean.mkv", "out.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json probe = Probe("-select_streams v:0 -show_entries frame=key_frame", dir_ / "out.mp4");
    std::string keys;
    for (const Json& frame : probe["frames"].items) keys += frame["key_frame"].Number() != 0 ? 'K' : '.';
    EXPECT_EQ(keys, "K....K....K....K....K....");
}

// Keys inside x264-params and x265-params reach the encoder beside
// ycfilter's own, and the encoder's banner stays off the terminal.
struct ParamsCase {
    const char* name;
    const char* options;
};

class EncoderParams : public OutputOptions, public ::testing::WithParamInterface<ParamsCase> {};

TEST_P(EncoderParams, ReachTheEncoderQuietly) {
    const CommandResult r = Run(GetParam().options, "clean.mkv", "out.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json probe = Probe("-select_streams v:0 -show_entries frame=key_frame", dir_ / "out.mp4");
    std::string keys;
    for (const Json& frame : probe["frames"].items) keys += frame["key_frame"].Number() != 0 ? 'K' : '.';
    EXPECT_EQ(keys, "K....K....K....K....K....");
}

const ParamsCase kParamsCases[] = {
    {"x264", "--encoder-opt x264-params=keyint=5:min-keyint=5:scenecut=0:bframes=0"},
    {"x265", "--codec libx265 --encoder-opt x265-params=keyint=5:min-keyint=5:scenecut=0:bframes=0"},
};

INSTANTIATE_TEST_SUITE_P(Output, EncoderParams, ::testing::ValuesIn(kParamsCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct RefusalCase {
    const char* name;
    const char* options;
    const char* output;
    const char* says;
};

class EncoderRefusal : public OutputOptions, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EncoderRefusal, NamesTheOptionAndWritesNothing) {
    const RefusalCase& c = GetParam();
    ExpectRefused(Run(c.options, "clean.mkv", c.output), c.says);
}

const RefusalCase kRefusals[] = {
    {"unknown_option", "--encoder-opt nonesuch=1", "out.mp4", "has no option 'nonesuch'"},
    {"bad_value", "--encoder-opt g=often", "out.mp4", "option 'g' does not take 'often'"},
    {"unknown_option_of_mpeg4", "--encoder-opt crf=20", "out.avi", "mpeg4 encoder has no option 'crf'"},
    {"preset_without_presets", "--encoder-preset slow", "out.avi", "the mpeg4 encoder has no presets"},
    {"unknown_x264_preset", "--encoder-preset warp", "out.mp4", "--encoder-preset warp"},
    {"unknown_pixel_format", "--pix-fmt yuv999p", "out.mp4", "--pix-fmt yuv999p is not a pixel format"},
    {"pixel_format_the_encoder_lacks", "--pix-fmt rgb24", "out.mp4", "libx264 encoder does not take it"},
    {"pixel_format_against_depth", "--pix-fmt yuv420p --depth 10", "out.mp4", "not the 10 of --depth"},
    {"bit_rate_and_crf", "--bitrate 1M --crf 20", "out.mp4", "give one of them"},
    {"bit_rate_of_a_lossless_codec", "--bitrate 1M", "out.nut", "ffv1 encoder is lossless"},
    // x264 and x265 only warn about what they cannot parse inside their
    // -params, and print their own complaints once per setting tried.
    {"key_inside_x264_params", "--encoder-opt x264-params=nonsense=1", "out.mp4",
     "libx264 encoder refuses --encoder-opt x264-params=nonsense=1: Error parsing option 'nonsense = 1'"},
    {"value_inside_x264_params", "--encoder-opt x264-params=keyint=often", "out.mp4",
     "refuses --encoder-opt x264-params=keyint=often: Error parsing option 'keyint = often'"},
    {"key_inside_x265_params", "--codec libx265 --encoder-opt x265-params=nonsense=1", "out.mp4",
     "libx265 encoder refuses --encoder-opt x265-params=nonsense=1: Unknown option: nonsense"},
    {"unknown_x264_tune", "--encoder-opt g=5 --encoder-opt tune=nonsense", "out.mp4",
     "libx264 encoder refuses --encoder-opt tune=nonsense: invalid tune 'nonsense'"},
    // Timing comes from the input's timestamps.
    {"time_base", "--encoder-opt time_base=1/1", "out.mp4", "--encoder-opt time_base=1/1: ycfilter sets the"},
    {"ticks_per_frame", "--encoder-opt ticks_per_frame=2", "out.mp4", "--encoder-opt ticks_per_frame=2: ycfilter"},
    // A picture file holds its own kind of picture only.
    {"video_codec_into_a_picture", "--codec libx264 --frames 0:1", "out.png",
     "--codec libx264 writes h264, not the png picture"},
    {"video_codec_into_a_jpeg", "--codec mpeg4 --frames 0:1", "out.jpg", "writes mpeg4, not the mjpeg picture"},
    // --lossless means every sample kept.
    {"lossless_with_a_lossy_codec", "--lossless --codec mpeg4", "out.avi", "the mpeg4 encoder cannot code losslessly"},
    {"lossless_with_a_quality", "--lossless --crf 20", "out.mkv", "--lossless and --crf"},
    {"lossless_into_jpeg", "--lossless --frames 0:1", "out.jpg", "is a lossy mjpeg picture: write .png or .tif"},
};

INSTANTIATE_TEST_SUITE_P(Output, EncoderRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// MP4 and QuickTime files with their index in front.

// The top-level boxes of an ISO media file, in order.
std::vector<std::string> TopLevelBoxes(const std::string& bytes) {
    std::vector<std::string> boxes;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        const std::string type = bytes.substr(at + 4, 4);
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < 8) break;
        boxes.push_back(type);
        at += size;
    }
    return boxes;
}

class FastStart : public OutputOptions, public ::testing::WithParamInterface<const char*> {};

TEST_P(FastStart, PutsTheIndexBeforeTheMedia) {
    const CommandResult r = Run("", "aac.mp4", GetParam());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> boxes = TopLevelBoxes(Slurp(dir_ / GetParam()));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
    // And the file plays: every frame decodes.
    const Json probe =
        Probe("-count_frames -select_streams v:0 -show_entries stream=nb_read_frames", dir_ / GetParam());
    EXPECT_EQ(probe["streams"].items.at(0)["nb_read_frames"].Number(), kFrames);
}

INSTANTIATE_TEST_SUITE_P(Output, FastStart, ::testing::Values("out.mp4", "out.mov", "out.m4v"),
                         [](const auto& param_info) { return std::string(param_info.param).substr(4); });

// ---------------------------------------------------------------------------
// Pixel formats: what common players decode, unless asked otherwise.

struct FormatCase {
    const char* name;
    const char* options;
    const char* input;
    const char* output;
    const char* codec;
    const char* profile;  // empty: not checked
    const char* pix_fmt;
    const char* note;  // in standard error, or empty for none
};

class PlayerFormats : public OutputOptions, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PlayerFormats, ChoosesWhatPlayersDecodeUnlessAsked) {
    const FormatCase& c = GetParam();
    const CommandResult r = Run(c.options, c.input, c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (*c.note) {
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    const Json probe =
        Probe("-select_streams v:0 -show_entries stream=codec_name,codec_tag_string,profile,pix_fmt", dir_ / c.output);
    const Json& stream = probe["streams"].items.at(0);
    EXPECT_EQ(stream["codec_name"].text, c.codec);
    // Apple's players take HEVC in MP4 and QuickTime as hvc1 only.
    const std::string output = c.output;
    if (stream["codec_name"].text == "hevc" && output.substr(output.size() - 4) != ".mkv") {
        EXPECT_EQ(stream["codec_tag_string"].text, "hvc1");
    }
    if (*c.profile) {
        EXPECT_EQ(stream["profile"].text, c.profile);
    }
    EXPECT_EQ(stream["pix_fmt"].text, c.pix_fmt);
    // The transfer (PQ, HLG) is what makes HDR pictures HDR.
    auto transfer = [&](const fs::path& file) {
        const Json listing = Probe("-select_streams v:0 -show_entries stream=color_transfer", file);
        const Json& video = listing["streams"].items.at(0);
        return video.Has("color_transfer") ? video["color_transfer"].text : std::string("unknown");
    };
    EXPECT_EQ(transfer(dir_ / c.output), transfer(kInputs / c.input));
}

const FormatCase kFormatCases[] = {
    {"prores_into_mov", "", "prores.mov", "out.mov", "h264", "High", "yuv420p", ""},
    {"prores_into_mov_kept", "--keep-format", "prores.mov", "out.mov", "h264", "High 4:2:2", "yuv422p10le", ""},
    {"ten_bit_into_mp4", "", "ten_bit.mp4", "out.mp4", "h264", "High", "yuv420p", ""},
    {"ten_bit_into_mp4_kept", "--keep-format", "ten_bit.mp4", "out.mp4", "h264", "High 10", "yuv420p10le", ""},
    {"ten_bit_asked_for", "--depth 10", "ten_bit.mp4", "out.mp4", "h264", "High 10", "yuv420p10le", ""},
    {"four22_into_mkv_as_h264", "--codec libx264", "four22.mkv", "out.mkv", "h264", "High", "yuv420p", ""},
    {"four22_into_mkv_kept", "--codec libx264 --keep-format", "four22.mkv", "out.mkv", "h264", "High 4:2:2", "yuv422p",
     ""},
    {"four22_asked_for", "--pix-fmt yuv422p", "four22.mkv", "out.mp4", "h264", "High 4:2:2", "yuv422p", ""},
    {"four22_lossless_mkv_untouched", "--lossless", "four22.mkv", "out.mkv", "ffv1", "", "yuv422p", ""},
    {"ten_bit_as_h265", "--codec libx265", "ten_bit.mp4", "out.mp4", "hevc", "Main", "yuv420p", ""},
    {"odd_size_keeps_chroma", "", "odd.mkv", "out.mp4", "h264", "High 4:4:4 Predictive", "yuv444p",
     "note: 161x121 has an odd side, which 4:2:0 cannot code"},
    // HDR keeps its 10 bits, as HEVC Main 10 where players expect it.
    {"pq_into_mp4_as_main_10", "", "pq.mkv", "out.mp4", "hevc", "Main 10", "yuv420p10le", ""},
    {"pq_into_mov_as_main_10", "", "pq.mkv", "out.mov", "hevc", "Main 10", "yuv420p10le", ""},
    {"hlg_into_mkv_as_main_10", "", "hlg.mkv", "out.mkv", "hevc", "Main 10", "yuv420p10le", ""},
    {"pq_as_h264_keeps_10_bits", "--codec libx264", "pq.mkv", "out.mp4", "h264", "High 10", "yuv420p10le", ""},
    {"pq_asked_for_8_bits", "--depth 8", "pq.mkv", "out.mp4", "hevc", "Main", "yuv420p", ""},
    {"mkv_as_h264", "", "clean.mkv", "out.mkv", "h264", "High", "yuv420p", ""},
    {"lossless_mkv_with_x264", "--lossless --codec libx264", "four22.mkv", "out.mkv", "h264", "High 4:4:4 Predictive",
     "yuv422p", ""},
};

INSTANTIATE_TEST_SUITE_P(Output, PlayerFormats, ::testing::ValuesIn(kFormatCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// The default quality of each container's default codec, against the
// filtered pictures themselves (lossless FFV1). FFmpeg's bare defaults give
// 35 to 39 dB of luma PSNR here (MPEG-4 Part 2 in .avi, FLV1, MPEG-2 in
// .ts, Theora, MS-MPEG-4 in .wmv); ycfilter's 46 to 51 dB.

// Luma PSNR of two files of raw 8-bit 4:2:0 pictures of `width` x
// `height` (peak 255). Chroma is left out: Theora sites it between the
// lines, where the reference has it beside them, so its samples differ by
// the siting alone.
double LumaPsnr(const std::string& a, const std::string& b, size_t width, size_t height) {
    EXPECT_EQ(a.size(), b.size());
    const size_t luma = width * height;
    const size_t frame = luma * 3 / 2;
    double error = 0.0;
    size_t n = 0;
    for (size_t start = 0; start + frame <= std::min(a.size(), b.size()); start += frame)
        for (size_t i = start; i < start + luma; ++i, ++n) {
            const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
            error += d * d;
        }
    EXPECT_GT(n, 0u);
    return 10.0 * std::log10(255.0 * 255.0 / std::max(error / static_cast<double>(std::max<size_t>(n, 1)), 1e-9));
}

struct QualityCase {
    const char* output;
    const char* codec;  // the container's default, as ffprobe names it
};

class DefaultQuality : public OutputOptions, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(DefaultQuality, DoesNotVisiblyDegradeTheFilteredPictures) {
    const QualityCase& c = GetParam();
    CommandResult r = Run("--lossless", "clean.mkv", "filtered.mkv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run("", "clean.mkv", c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json probe = Probe("-select_streams v:0 -show_entries stream=codec_name", dir_ / c.output);
    EXPECT_EQ(probe["streams"].items.at(0)["codec_name"].text, c.codec);
    // Both as 4:2:0 samples, as FFmpeg's psnr filter compares them.
    for (const char* file : {"filtered.mkv", c.output}) {
        r = RunCommand(std::string(FFMPEG_PATH) + " -v error -i " + Q(dir_ / file) +
                           " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " +
                           Q(dir_ / (std::string(file) + ".yuv")),
                       dir_);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    const double psnr =
        LumaPsnr(Slurp(dir_ / "filtered.mkv.yuv"), Slurp(dir_ / (std::string(c.output) + ".yuv")), 320, 240);
    RecordProperty("psnr_db", std::to_string(psnr));
    std::printf("default quality of %s (%s): luma %.1f dB\n", c.output, c.codec, psnr);
    EXPECT_GE(psnr, 44.0) << c.output;
}

const QualityCase kQualityCases[] = {
    {"out.mp4", "h264"},       {"out.mov", "h264"}, {"out.mkv", "h264"},      {"out.avi", "mpeg4"},
    {"out.nut", "ffv1"},       {"out.flv", "flv1"}, {"out.ts", "mpeg2video"}, {"out.m2ts", "mpeg2video"},
    {"out.mpg", "mpeg2video"}, {"out.webm", "vp9"}, {"out.ogv", "theora"},    {"out.wmv", "msmpeg4v3"},
    {"out.asf", "msmpeg4v3"},
};

INSTANTIATE_TEST_SUITE_P(Output, DefaultQuality, ::testing::ValuesIn(kQualityCases),
                         [](const auto& param_info) { return std::string(param_info.param.output).substr(4); });

// ---------------------------------------------------------------------------
// Pictures are written in RGB; JPEG stays YCbCr, grey stays grey.

struct PictureCase {
    const char* name;
    const char* options;
    const char* input;
    const char* output;
    const char* pix_fmt;
};

class PictureFormats : public OutputOptions, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureFormats, AreRgbExceptJpeg) {
    const PictureCase& c = GetParam();
    const CommandResult r = Run(c.options, c.input, c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json probe = Probe("-show_entries stream=pix_fmt", dir_ / c.output);
    EXPECT_EQ(probe["streams"].items.at(0)["pix_fmt"].text, c.pix_fmt);
}

const PictureCase kPictureCases[] = {
    {"png", "", "picture.y4m", "out.png", "rgb24"},
    {"png_16_bit", "--depth 16", "picture.y4m", "out.png", "rgb48be"},
    {"tiff", "", "picture.y4m", "out.tif", "rgb24"},
    {"bmp", "", "picture.y4m", "out.bmp", "bgr24"},
    {"jpeg_stays_ycbcr", "", "picture.y4m", "out.jpg", "yuvj420p"},
    {"grey_tiff_stays_grey", "", "grey.png", "out.tif", "gray"},
    {"ycbcr_tiff_asked_for", "--pix-fmt yuv444p", "picture.y4m", "out.tif", "yuv444p"},
    // A deeper source keeps its depth, as ffmpeg keeps it.
    {"png_16_bit_stays_16_bit", "", "deep.png", "out.png", "rgb48be"},
    {"grey_16_bit_stays_16_bit", "", "deep_grey.png", "out.png", "gray16be"},
    {"tiff_from_16_bit", "", "deep.png", "out.tif", "rgb48le"},
    {"png_from_10_bit_video", "--frames 0:1", "ten_bit.mp4", "out.png", "rgb48be"},
    {"png_16_bit_asked_for_8", "--depth 8", "deep.png", "out.png", "rgb24"},
};

INSTANTIATE_TEST_SUITE_P(Output, PictureFormats, ::testing::ValuesIn(kPictureCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// FFV1 gives back every size as it went in: sides of 1 and 2, odd sides of
// subsampled chroma, the chroma format itself.

struct TinyCase {
    const char* size;
    const char* pix_fmt;
};

class TinyLossless : public OutputOptions, public ::testing::WithParamInterface<TinyCase> {};

TEST_P(TinyLossless, ComesBackAsItWentIn) {
    const TinyCase& c = GetParam();
    const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -y ";
    // FFV1 version 1 codes every size exactly: the input is right.
    CommandResult r = RunCommand(ffmpeg + "-f lavfi -i testsrc=size=" + c.size + ":rate=25 -frames:v 2 -pix_fmt " +
                                     c.pix_fmt + " -c:v ffv1 -level 1 " + Q(dir_ / "in.nut"),
                                 dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // tessolve at strength 0 leaves 8-bit pictures as they are.
    r = RunCommand(std::string(YCFILTER_PATH) + " tessolve --quiet --set strength=0 --codec ffv1 " +
                       Q(dir_ / "in.nut") + " " + Q(dir_ / "out.mkv"),
                   dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json probe = Probe("-show_entries stream=pix_fmt,width,height", dir_ / "out.mkv");
    EXPECT_EQ(probe["streams"].items.at(0)["pix_fmt"].text, c.pix_fmt);
    auto samples = [&](const char* file) {
        return RunCommand(ffmpeg + "-i " + Q(dir_ / file) + " -f rawvideo -pix_fmt " + c.pix_fmt + " - | md5sum", dir_)
            .out;
    };
    EXPECT_EQ(samples("out.mkv"), samples("in.nut"));
}

const TinyCase kTinyCases[] = {
    {"1x1", "gray"},      {"1x1", "yuv444p"},   {"1x1", "yuv420p"}, {"4x1", "yuv420p"}, {"1x2", "yuv420p"},
    {"2x2", "gray"},      {"2x2", "yuv444p"},   {"2x3", "yuv420p"}, {"2x3", "yuv444p"}, {"3x3", "yuv420p"},
    {"3x5", "yuv420p"},   {"5x3", "yuv420p"},   {"1x4", "yuv420p"}, {"3x2", "yuv422p"}, {"8x5", "yuv410p"},
    {"21x16", "yuv411p"}, {"65x63", "yuv410p"}, {"3x7", "yuv440p"}, {"33x2", "gray"},   {"16x16", "yuv420p"},
};

INSTANTIATE_TEST_SUITE_P(Output, TinyLossless, ::testing::ValuesIn(kTinyCases), [](const auto& param_info) {
    return std::string(param_info.param.pix_fmt) + "_" + param_info.param.size;
});

// ---------------------------------------------------------------------------
// The command line.

struct TimeText {
    const char* text;
    int64_t microseconds;  // -1: refused
};

class TimeParsing : public ::testing::TestWithParam<TimeText> {};

TEST_P(TimeParsing, ReadsFfmpegsDurationSyntax) {
    const TimeText& c = GetParam();
    if (c.microseconds < 0) {
        EXPECT_THROW(ParseTime(c.text, "--start"), std::runtime_error) << c.text;
        return;
    }
    EXPECT_EQ(ParseTime(c.text, "--start"), c.microseconds) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Output, TimeParsing,
    ::testing::Values(TimeText{"12", 12'000'000}, TimeText{"1.5", 1'500'000}, TimeText{"0.04", 40'000},
                      TimeText{"90", 90'000'000}, TimeText{"01:30", 90'000'000}, TimeText{"1:02:03.5", 3'723'500'000},
                      TimeText{"0:00:00.000001", 1}, TimeText{"00:00:07.25", 7'250'000}, TimeText{"", -1},
                      TimeText{"-1", -1}, TimeText{"1:60", -1}, TimeText{"1:2:3:4", -1}, TimeText{"1.", -1},
                      TimeText{".5", -1}, TimeText{"1.2345678", -1}, TimeText{"1.5s", -1}, TimeText{"1:-5", -1},
                      TimeText{"abc", -1}, TimeText{"99999999999999999999", -1}, TimeText{"1e3", -1}));

struct BitRateText {
    const char* text;
    int64_t bits;  // 0: refused
};

class BitRateParsing : public ::testing::TestWithParam<BitRateText> {};

TEST_P(BitRateParsing, ReadsFfmpegsNotation) {
    const BitRateText& c = GetParam();
    if (c.bits == 0) {
        EXPECT_THROW(ParseBitRate(c.text), std::runtime_error);
        return;
    }
    EXPECT_EQ(ParseBitRate(c.text), c.bits);
}

INSTANTIATE_TEST_SUITE_P(Output, BitRateParsing,
                         ::testing::Values(BitRateText{"8M", 8'000'000}, BitRateText{"2500k", 2'500'000},
                                           BitRateText{"2500K", 2'500'000}, BitRateText{"2.5M", 2'500'000},
                                           BitRateText{"800000", 800'000}, BitRateText{"1G", 1'000'000'000},
                                           BitRateText{"", 0}, BitRateText{"8X", 0}, BitRateText{"-1M", 0},
                                           BitRateText{"0", 0}, BitRateText{"M", 0}, BitRateText{"999", 0}));

struct CommandLineCase {
    std::vector<std::string> args;
    const char* says;
};

class OutputCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(OutputCommandLine, RefusesBadValuesNamingTheOption) {
    const CommandLineCase& c = GetParam();
    try {
        ParseCommandLine(c.args);
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Output, OutputCommandLine,
    ::testing::Values(CommandLineCase{{"velmar", "--subtitles", "ass", "a.mkv", "b.mkv"}, "--subtitles 'ass'"},
                      CommandLineCase{{"velmar", "--encoder-opt", "g", "a.mkv", "b.mkv"}, "--encoder-opt 'g'"},
                      CommandLineCase{{"velmar", "--encoder-opt", "=5", "a.mkv", "b.mkv"}, "--encoder-opt '=5'"},
                      CommandLineCase{{"velmar", "--video-stream", "-1", "a.mkv", "b.mkv"}, "--video-stream -1"},
                      CommandLineCase{{"velmar", "--video-stream", "x", "a.mkv", "b.mkv"}, "--video-stream 'x'"},
                      CommandLineCase{{"velmar", "--size", "8x8", "--video-stream", "1", "a.yc", "b.mkv"},
                                      "--video-stream is for pictures and video"},
                      CommandLineCase{{"velmar", "--audio", "aac", "a.mkv", "b.yc"},
                                      "--audio needs a picture or video"},
                      CommandLineCase{{"velmar", "--audio", "", "a.mkv", "b.mkv"}, "--audio needs copy, none"},
                      CommandLineCase{{"velmar", "--bitrate", "fast", "a.mkv", "b.mkv"}, "--bitrate 'fast'"}));

}  // namespace
}  // namespace yc
