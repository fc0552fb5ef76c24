// What ycfilter does with the sound and subtitle streams of the files users
// have: sound copied where the container holds it and its players play
// it and re-encoded otherwise, text subtitles converted, bitmap ones
// dropped, refusals whose way out works, re-encoding from any source
// layout and rate, copied sound timed right in AVI, and an MP3's cover
// picture filtered as video. Inputs are made by the ffmpeg command;
// results are read back with ffprobe's JSON output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/command.h"
#include "support/ffprobe.h"
#include "support/json.h"
#include "support/scratch_dir.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::Json;
using testing::JsonReader;
using testing::RunCommand;
using testing::Slurp;

// Per process: CTest runs the tests of this program in parallel processes.
const fs::path kInputs = fs::path(TEST_SCRATCH_DIR) / ("stream-fate-inputs-" + std::to_string(getpid()));

std::string Q(const fs::path& path) {
    std::string quoted = "'";
    quoted.append(path.string()).append("'");
    return quoted;
}

// A Blu-ray subtitle stream of two empty cues (at 0 s and 1 s), as
// FFmpeg's .sup demuxer reads it: FFmpeg cannot make bitmap subtitles from
// nothing, and the cues' pictures do not matter here.
std::string PgsCues() {
    std::vector<uint8_t> sup;
    auto put = [&](uint32_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) sup.push_back(static_cast<uint8_t>(value >> shift));
    };
    auto segment = [&](uint32_t pts, uint8_t type, const std::vector<uint8_t>& data) {
        sup.push_back('P');
        sup.push_back('G');
        put(pts, 4);
        put(0, 4);  // decoding time
        sup.push_back(type);
        put(static_cast<uint32_t>(data.size()), 2);
        sup.insert(sup.end(), data.begin(), data.end());
    };
    for (uint8_t second = 0; second < 2; ++second) {
        // Presentation: 160x120, 25 Hz, its number, epoch start, no objects.
        segment(second * 90'000u, 0x16, {0, 160, 0, 120, 0x10, 0, second, 0x80, 0, 0, 0});
        segment(second * 90'000u, 0x80, {});  // end of the display set
    }
    return std::string(sup.begin(), sup.end());
}

// Makes the inputs once for all tests.
class StreamInputs : public ::testing::Environment {
public:
    void SetUp() override {
        fs::remove_all(kInputs);
        fs::create_directories(kInputs);
        std::ofstream(kInputs / "subs.srt")
            << "1\n00:00:00,000 --> 00:00:00,800\nfirst\n\n2\n00:00:01,000 --> 00:00:01,800\nsecond\n";
        std::ofstream(kInputs / "cues.sup", std::ios::binary) << PgsCues();
        const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -y ";
        const std::string clip = "-f lavfi -i testsrc2=s=160x120:r=25:d=2 ";
        const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 ";
        const std::string subs = clip + sine + "-i subs.srt -map 0 -map 1 -map 2 -c:v ffv1 -c:a flac ";
        for (const std::string& command : {
                 ffmpeg + clip + sine + "-c:v libx264 -c:a aac aac.mp4",
                 ffmpeg + clip + sine + "-c:v ffv1 -c:a libvorbis vorbis.mkv",
                 // Sound that stops long before the pictures do.
                 ffmpeg + clip + "-f lavfi -i sine=duration=0.1 -c:v libx264 -c:a aac short_sound.mp4",
                 // AVI gives AC-3 and MP3 a block alignment of a whole frame.
                 ffmpeg + clip + "-f lavfi -i sine=sample_rate=48000:duration=2 -c:v mpeg4 -c:a ac3 ac3.avi",
                 ffmpeg + clip + sine + "-c:v mpeg4 -c:a libmp3lame mp3.avi",
                 // An MP3 with its cover picture.
                 ffmpeg + "-f lavfi -i testsrc2=s=64x64 -frames:v 1 cover.png",
                 ffmpeg + sine +
                     "-i cover.png -map 0 -map 1 -c:a libmp3lame -c:v mjpeg -disposition:v attached_pic "
                     "cover.mp3",
                 ffmpeg + subs + "-c:s srt srt.mkv",
                 ffmpeg + subs + "-c:s ass ass.mkv",
                 ffmpeg + clip + "-i cues.sup -map 0 -map 1 -c:v ffv1 -c:s copy pgs.mkv",
                 // PCM in Matroska names no channel layout, only a count.
                 ffmpeg + clip + sine + "-ac 2 -c:v ffv1 -c:a pcm_s16le stereo_s16.mkv",
                 ffmpeg + clip + "-f lavfi -i sine=sample_rate=8000:duration=2 -c:v ffv1 -c:a pcm_s16le mono_8k.mkv",
                 ffmpeg + clip + "-f lavfi -i sine=sample_rate=11025:duration=2 -c:v ffv1 -c:a pcm_u8 u8_11k.mkv",
                 ffmpeg + clip + "-f lavfi -i sine=sample_rate=96000:duration=2 -c:v ffv1 -c:a pcm_s32le s32_96k.mkv",
                 ffmpeg + clip +
                     "-f lavfi -i sine=sample_rate=48000:duration=2 -af aformat=channel_layouts=7.1 "
                     "-c:v ffv1 -c:a pcm_s16le pcm_71.mkv",
             }) {
            const CommandResult r = RunCommand("cd " + Q(kInputs) + " && " + command, kInputs);
            if (r.exit_code != 0) {
                std::fprintf(stderr, "cannot make the test inputs: %s\n%s\n", command.c_str(), r.err.c_str());
                std::exit(1);
            }
        }
        // A damaged file: its sound's codec renamed to one nobody knows.
        std::string mkv = Slurp(kInputs / "srt.mkv");
        const size_t codec = mkv.find("A_FLAC");
        if (codec == std::string::npos) {
            std::fprintf(stderr, "cannot make the test inputs: srt.mkv names no A_FLAC\n");
            std::exit(1);
        }
        mkv.replace(codec, 6, "A_QQQQ");
        std::ofstream(kInputs / "unknown.mkv", std::ios::binary) << mkv;
    }
    void TearDown() override { fs::remove_all(kInputs); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StreamInputs);

class StreamFates : public ::testing::Test {
protected:
    void SetUp() override { dir_ = yc::testing::FreshScratchDir("stream-fate-"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // ycfilter with velmar at its defaults, INPUT from the inputs, OUTPUT
    // into the test's own directory.
    CommandResult Run(const std::string& options, const std::string& input, const std::string& output) {
        return RunCommand(std::string(YCFILTER_PATH) + " velmar --overwrite " + options + " " + Q(kInputs / input) +
                              " " + Q(dir_ / output),
                          dir_);
    }
    Json Probe(const std::string& entries, const std::string& output) {
        return testing::ProbeJson(entries, dir_ / output, dir_);
    }
    std::string StreamList(const std::string& output) { return testing::StreamList(dir_ / output, dir_); }
    std::vector<double> PacketTimes(const std::string& select, const std::string& output) {
        std::vector<double> times;
        const Json probe = Probe("-select_streams " + select + " -show_entries packet=pts_time", output);
        for (const Json& packet : probe["packets"].items) times.push_back(packet["pts_time"].Number());
        return times;
    }
    fs::path dir_;
};

// ---------------------------------------------------------------------------
// By default: sound copied where players play it, re-encoded otherwise;
// text subtitles converted where they cannot be copied; bitmap ones that
// cannot go dropped. Every change is told in a note.

struct DefaultCase {
    const char* name;
    const char* options;
    const char* input;
    const char* output;
    const char* streams;  // as StreamList gives them
    const char* note;     // in standard error; empty: no note at all
};

class DefaultFates : public StreamFates, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultFates, KeepWhatPlaysAndConvertTheRest) {
    const DefaultCase& c = GetParam();
    const CommandResult r = Run(c.options, c.input, c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (*c.note)
        EXPECT_NE(r.err.find(std::string("ycfilter: note: ") + c.note), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;
    EXPECT_EQ(StreamList(c.output), c.streams);
}

const DefaultCase kDefaultCases[] = {
    {"vorbis_into_mp4_as_aac", "", "vorbis.mkv", "out.mp4", "video:h264 audio:aac",
     "vorbis sound (stream #1) is re-encoded as aac for .mp4, whose usual players do not play it (--audio copy "
     "keeps it as it is)"},
    {"vorbis_copied_into_mp4_when_asked", "--audio copy", "vorbis.mkv", "out.mp4", "video:h264 audio:vorbis", ""},
    {"aac_copied_into_mov", "", "aac.mp4", "out.mov", "video:h264 audio:aac", ""},
    {"aac_into_ogv_as_vorbis", "", "aac.mp4", "out.ogv", "video:theora audio:vorbis",
     "aac sound (stream #1) is re-encoded as vorbis for .ogv"},
    {"aac_into_mpg_as_mp2", "", "aac.mp4", "out.mpg", "video:mpeg2video audio:mp2",
     "aac sound (stream #1) is re-encoded as mp2 for .mpg"},
    {"srt_into_mp4_as_mov_text", "--audio none", "srt.mkv", "out.mp4", "video:h264 subtitle:mov_text",
     "subrip subtitles (stream #2) become mov_text for .mp4, which cannot hold them as they are"},
    {"ass_into_webm_as_webvtt", "--audio none", "ass.mkv", "out.webm", "video:vp9 subtitle:webvtt",
     "ass subtitles (stream #2) become webvtt for .webm"},
    {"srt_kept_in_mkv", "", "srt.mkv", "out.mkv", "video:h264 audio:flac subtitle:subrip", ""},
    {"srt_dropped_from_ogv", "", "srt.mkv", "out.ogv", "video:theora audio:flac",
     "subrip subtitles (stream #2) are not written: a .ogv file cannot hold them (.mkv holds them)"},
    {"srt_not_written_as_dvd_pictures_into_mpg", "--audio none", "srt.mkv", "out.mpg", "video:mpeg2video",
     "subrip subtitles (stream #2) are not written"},
    {"pgs_dropped_from_mp4", "", "pgs.mkv", "out.mp4", "video:h264",
     "hdmv_pgs_subtitle subtitles (stream #1) are not written: a .mp4 file cannot hold them and they are pictures"},
    {"pgs_dropped_from_webm", "", "pgs.mkv", "out.webm", "video:vp9", "hdmv_pgs_subtitle subtitles (stream #1)"},
};

INSTANTIATE_TEST_SUITE_P(Output, DefaultFates, ::testing::ValuesIn(kDefaultCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Converted subtitles keep their text and their times.
TEST_F(StreamFates, ConvertedSubtitlesKeepTheirCues) {
    for (const char* output : {"out.mp4", "out.webm"}) {
        SCOPED_TRACE(output);
        const CommandResult r = Run("--audio none", "srt.mkv", output);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const CommandResult text =
            RunCommand(std::string(FFMPEG_PATH) + " -v error -i " + Q(dir_ / output) + " -map 0:s:0 -f srt -", dir_);
        ASSERT_EQ(text.exit_code, 0) << text.err;
        EXPECT_NE(text.out.find("00:00:00,000 --> 00:00:00,800\nfirst\n"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("00:00:01,000 --> 00:00:01,800\nsecond\n"), std::string::npos) << text.out;
    }
}

// MXF writes whole edit units of every stream: re-encoded sound that ends
// first is followed by silence, or the pictures after it would be lost.
TEST_F(StreamFates, MxfKeepsEveryPictureBeyondTheSound) {
    for (const char* frames : {"", "--frames 5:40"}) {
        SCOPED_TRACE(frames);
        const CommandResult r = Run(frames, "short_sound.mp4", "out.mxf");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Json probe = Probe("-count_frames -select_streams v:0 -show_entries stream=nb_read_frames", "out.mxf");
        ASSERT_EQ(probe["streams"].items.size(), 1u);
        EXPECT_EQ(probe["streams"].items[0]["nb_read_frames"].Number(), *frames ? 35 : 50);
    }
}

// ---------------------------------------------------------------------------
// Refusals name a way out, and the way out works.

struct RefusalCase {
    const char* name;
    const char* options;
    const char* input;
    const char* output;
    const char* says;
    const char* way_out;  // options that then write the file
    const char* streams;  // of the file the way out writes
};

class StreamRefusals : public StreamFates, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StreamRefusals, NameAWayOutThatWorks) {
    const RefusalCase& c = GetParam();
    CommandResult r = Run(c.options, c.input, c.output);
    EXPECT_EQ(r.exit_code, 1);
    // Ours is the last line: FFmpeg's own warnings on a damaged input and
    // nothing else may come before it.
    const size_t last = r.err.rfind('\n', r.err.size() - 2) + 1;
    EXPECT_EQ(r.err.find(std::string("ycfilter: ") + c.says, last), last) << r.err;
    EXPECT_EQ(r.err.find("ycfilter:"), last) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / c.output));
    r = Run(c.way_out, c.input, c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(StreamList(c.output), c.streams);
}

const RefusalCase kRefusals[] = {
    {"aac_copy_into_ogv", "--audio copy", "aac.mp4", "out.ogv",
     "aac sound (stream #1) cannot go into .ogv: --audio libvorbis re-encodes it, --audio none drops it",
     "--audio libvorbis", "video:theora audio:vorbis"},
    {"aac_copy_into_mpg", "--audio copy", "aac.mp4", "out.mpg",
     "aac sound (stream #1) cannot go into .mpg: --audio mp2 re-encodes it", "--audio mp2",
     "video:mpeg2video audio:mp2"},
    {"aac_copy_into_vob", "--audio copy", "aac.mp4", "out.vob",
     "aac sound (stream #1) cannot go into .vob: --audio mp2 re-encodes it", "--audio mp2",
     "video:mpeg2video audio:mp2"},
    // MXF takes 48 kHz PCM only: the 44.1 kHz source is resampled.
    {"aac_copy_into_mxf", "--audio copy", "aac.mp4", "out.mxf",
     "aac sound (stream #1) cannot go into .mxf: --audio pcm_s16le re-encodes it", "--audio pcm_s16le",
     "video:mpeg2video audio:pcm_s16le"},
    {"aac_copy_into_ogv_dropped", "--audio copy", "aac.mp4", "out.ogv", "aac sound (stream #1) cannot go into .ogv",
     "--audio none", "video:theora"},
    {"encoder_the_container_cannot_hold", "--audio aac", "aac.mp4", "out.webm",
     "--audio aac: a .webm file cannot hold aac sound (--audio libopus re-encodes for it)", "--audio libopus",
     "video:vp9 audio:opus"},
    {"unknown_sound_by_default", "", "unknown.mkv", "out.mp4",
     "sound of a codec FFmpeg does not know (stream #1) cannot go into .mp4 and cannot be decoded: --audio none "
     "drops it",
     "--audio none", "video:h264 subtitle:mov_text"},
    {"unknown_sound_copied", "--audio copy", "unknown.mkv", "out.mkv",
     "sound of a codec FFmpeg does not know (stream #1) cannot go into .mkv: --audio none drops it", "--audio none",
     "video:h264 subtitle:subrip"},
    {"srt_copy_into_mp4", "--subtitles copy", "srt.mkv", "out.mp4",
     "subrip subtitles (stream #2) cannot go into .mp4: --subtitles none drops them, without --subtitles copy they "
     "become mov_text, .mkv holds them",
     "--subtitles none", "video:h264 audio:aac"},
    {"srt_copy_into_mp4_converted", "--subtitles copy", "srt.mkv", "out.mp4", "subrip subtitles (stream #2)", "",
     "video:h264 audio:aac subtitle:mov_text"},
    {"srt_copy_into_ogv", "--subtitles copy", "srt.mkv", "out.ogv",
     "subrip subtitles (stream #2) cannot go into .ogv: --subtitles none drops them, .mkv holds them",
     "--subtitles none", "video:theora audio:flac"},
    {"pgs_copy_into_webm", "--subtitles copy", "pgs.mkv", "out.webm",
     "hdmv_pgs_subtitle subtitles (stream #1) cannot go into .webm: --subtitles none drops them, .mkv holds them",
     "--subtitles none", "video:vp9"},
};

INSTANTIATE_TEST_SUITE_P(Output, StreamRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Re-encoding takes any source: layouts named by a count only, rates and
// sample formats the encoder does not take, more channels than it codes.

struct ReencodeCase {
    const char* name;
    const char* input;
    const char* codec;
    const char* output;
    int channels;
    int sample_rate;
};

class ReencodedSources : public StreamFates, public ::testing::WithParamInterface<ReencodeCase> {};

TEST_P(ReencodedSources, GetALayoutAndRateTheEncoderTakes) {
    const ReencodeCase& c = GetParam();
    const CommandResult r = Run(std::string("--audio ") + c.codec, c.input, c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json probe = Probe("-select_streams a:0 -show_entries stream=channels,sample_rate", c.output);
    ASSERT_EQ(probe["streams"].items.size(), 1u);
    const Json& sound = probe["streams"].items[0];
    EXPECT_EQ(sound["channels"].Number(), c.channels);
    EXPECT_EQ(sound["sample_rate"].Number(), c.sample_rate);
    // Sound throughout, not a stream of headers alone.
    const std::vector<double> times = PacketTimes("a:0", c.output);
    ASSERT_FALSE(times.empty());
    EXPECT_GT(*std::max_element(times.begin(), times.end()), 1.5);
}

const ReencodeCase kReencodeCases[] = {
    {"stereo_pcm_as_aac", "stereo_s16.mkv", "aac", "out.mp4", 2, 44100},
    {"mono_8k_as_aac", "mono_8k.mkv", "aac", "out.mp4", 1, 8000},
    {"unsigned_8_bit_as_aac", "u8_11k.mkv", "aac", "out.mp4", 1, 11025},
    {"s32_96k_as_aac", "s32_96k.mkv", "aac", "out.mp4", 1, 96000},
    {"pcm_71_as_aac", "pcm_71.mkv", "aac", "out.mp4", 8, 48000},
    // AC-3 codes 5.1 at most: the richest layout it has, not stereo.
    {"pcm_71_as_ac3", "pcm_71.mkv", "ac3", "out.mkv", 6, 48000},
    {"mono_8k_as_vorbis", "mono_8k.mkv", "libvorbis", "out.ogv", 1, 8000},
    {"u8_11k_as_vorbis", "u8_11k.mkv", "libvorbis", "out.mkv", 1, 11025},
    {"s32_96k_as_vorbis", "s32_96k.mkv", "libvorbis", "out.mkv", 1, 96000},
};

INSTANTIATE_TEST_SUITE_P(Output, ReencodedSources, ::testing::ValuesIn(kReencodeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Copied sound keeps its timestamps in AVI: AVI sources give AC-3 and MP3
// a frame-sized block alignment, which would make the AVI muxer count
// time in bytes.

class AviSound : public StreamFates, public ::testing::WithParamInterface<const char*> {};

TEST_P(AviSound, KeepsItsTimestampsWhenCopied) {
    const CommandResult r = Run("--keep-partial", GetParam(), "out.avi");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<double> times = PacketTimes("a:0", "out.avi");
    ASSERT_GT(times.size(), 10u);
    for (size_t i = 1; i < times.size(); ++i) ASSERT_GT(times[i], times[i - 1]) << "packet " << i;
    EXPECT_GT(times.back(), 1.9);  // of the 2 s of sound
}

INSTANTIATE_TEST_SUITE_P(Output, AviSound, ::testing::Values("ac3.avi", "mp3.avi"), [](const auto& param_info) {
    std::string name = param_info.param;
    return name.substr(0, name.find('.'));
});

// ---------------------------------------------------------------------------
// An MP3's cover picture, filtered, is an ordinary video stream.

class CoverPicture : public StreamFates, public ::testing::WithParamInterface<const char*> {};

TEST_P(CoverPicture, BecomesAVideoStreamBesideTheSound) {
    const std::string output = GetParam();
    const CommandResult r = Run("", "cover.mp3", output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json probe = Probe("-show_entries stream=codec_type:stream_disposition=attached_pic", output);
    ASSERT_EQ(probe["streams"].items.size(), 2u);
    for (const Json& stream : probe["streams"].items)
        if (stream["codec_type"].text == "video") {
            EXPECT_EQ(stream["disposition"]["attached_pic"].Number(), 0);
        }
    EXPECT_EQ(StreamList(output), "video:h264 audio:mp3");
}

INSTANTIATE_TEST_SUITE_P(Output, CoverPicture, ::testing::Values("out.mp4", "out.mov"), [](const auto& param_info) {
    std::string name = param_info.param;
    return name.substr(name.find('.') + 1);
});

}  // namespace
}  // namespace yc
