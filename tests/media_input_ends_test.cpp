// Inputs as users have them: whether ycfilter reads them to their end is
// decided by how reading ended and by the container's own structure, not
// by a frame count in a header; irregular timing reaches every encoder;
// MP4 chapters read through a pipe stay chapters. The inputs are made with
// FFmpeg's command-line tools; the end checks are also run on small byte
// patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/command.h"
#include "tools/media/input/container_end.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::RunCommand;

const std::string kYcfilter = std::string(YCFILTER_PATH) + " velmar --quiet";
const std::string kFfmpeg = std::string(FFMPEG_PATH) + " -v error -y";
const std::string kFfprobe = std::string(FFPROBE_PATH) + " -v error";

// The inputs, made once: an AVI with a dropped frame (its index holds an
// empty slot, its header counts 101 frames for 100 pictures), an AVI of a
// picture every 7 ticks of 66667 microseconds (a slide show's timing), a
// NUT and a Y4M stream.
class MadeInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::path(TEST_SCRATCH_DIR) / ("input-ends-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const CommandResult r =
            Run(kFfmpeg +
                " -f lavfi -i testsrc2=s=320x180:r=25:d=4 -f lavfi -i sine=d=4 -c:v mpeg4 -c:a libmp3lame "
                "dropped.avi && " +
                kFfmpeg +
                " -f lavfi -i \"testsrc2=s=160x96:r=15:d=6,select='not(mod(n,7))'\" -fps_mode passthrough "
                "-enc_time_base 66667/1000000 -c:v cinepak slides.avi && " +
                kFfmpeg +
                " -f lavfi -i testsrc2=s=320x180:r=25:d=4 -f lavfi -i sine=d=4 -c:v ffv1 -c:a pcm_s16le "
                "whole.nut && " +
                kFfmpeg + " -f lavfi -i testsrc2=s=64x48:r=25:d=1 whole.y4m");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static CommandResult Run(const std::string& command) {
        return RunCommand("cd '" + dir_.string() + "' && " + command, dir_);
    }
    static int CountFrames(const std::string& file) {
        const CommandResult r = Run(kFfprobe +
                                    " -select_streams v -count_frames -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 " +
                                    file);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out.empty() ? -1 : std::stoi(r.out);
    }
    static std::vector<double> PictureTimes(const std::string& file) {
        const CommandResult r = Run(kFfprobe + " -select_streams v -show_entries packet=pts_time -of csv=p=0 " + file);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<double> times;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) times.push_back(std::stod(line));
        return times;
    }

    static inline fs::path dir_;
};

struct EndCase {
    const char* name;
    std::string input;    // shell command writing the input to standard output
    bool pipe;            // fed to ycfilter on standard input, else written to in.FORMAT first
    const char* format;   // the input file's extension
    const char* refusal;  // the reason in ycfilter's line; nullptr: read to its end
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class InputEndsRead : public MadeInputs, public ::testing::WithParamInterface<EndCase> {};

// Whole inputs are read to their end, whatever a header counts; inputs
// cut short are refused with the reason, through a pipe as from a file,
// and nothing is written.
TEST_P(InputEndsRead, AsTheirStructureSays) {
    const EndCase& c = GetParam();
    const std::string input = std::string("in.") + c.format;
    const std::string out = std::string(c.name) + ".mkv";
    CommandResult r;
    if (c.pipe) {
        r = Run(c.input + " | " + kYcfilter + " - " + out);
    } else {
        r = Run(c.input + " > " + input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        r = Run(kYcfilter + " " + input + " " + out);
    }
    if (c.refusal == nullptr) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::exists(dir_ / out));
        return;
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(" to its end ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--keep-partial keeps them"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / out));
}

// The end of the 30th picture's chunk: a cut there leaves nothing half
// read for the demuxer or the decoder to complain about.
const std::string kAviAtAChunk = "head -c $(" + kFfprobe +
                                 " -select_streams v -show_entries packet=pos,size -of csv=p=0 dropped.avi | "
                                 "sed -n 30p | awk -F, '{print $1 + $2}') dropped.avi";

INSTANTIATE_TEST_SUITE_P(
    Table, InputEndsRead,
    ::testing::Values(
        EndCase{"avi_with_a_dropped_frame", "cat dropped.avi", false, "avi", nullptr},
        EndCase{"avi_with_a_dropped_frame_piped", "cat dropped.avi", true, "avi", nullptr},
        EndCase{"avi_of_slides", "cat slides.avi", false, "avi", nullptr},
        EndCase{"avi_cut_after_a_chunk", kAviAtAChunk, false, "avi", "bytes its RIFF header declares"},
        EndCase{"avi_cut_after_a_chunk_piped", kAviAtAChunk, true, "avi", "bytes its RIFF header declares"},
        EndCase{"nut_piped", "cat whole.nut", true, "nut", nullptr},
        EndCase{"nut_cut_piped", "head -c 300000 whole.nut", true, "nut",
                "it ends without the index that ends a whole NUT stream"},
        EndCase{"nut_cut", "head -c 300000 whole.nut", false, "nut",
                "it ends without the index that ends a whole NUT stream"},
        EndCase{"y4m_piped", "cat whole.y4m", true, "y4m", nullptr},
        EndCase{"y4m_cut_in_a_picture_piped", "head -c 100000 whole.y4m", true, "y4m", "it ends inside a picture"},
        EndCase{"y4m_cut_in_a_picture", "head -c 100000 whole.y4m", false, "y4m", "it ends inside a picture"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Every picture of an AVI with an empty slot is read: 100 in, 100 out.
TEST_F(MadeInputs, ReadsEveryPictureOfAnAviWithADroppedFrame) {
    const CommandResult r = Run(kYcfilter + " dropped.avi dropped_out.avi");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(CountFrames("dropped.avi"), 100);
    EXPECT_EQ(CountFrames("dropped_out.avi"), 100);
}

struct TimingCase {
    const char* name;
    const char* codec;
    const char* output;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class IrregularTiming : public MadeInputs, public ::testing::WithParamInterface<TimingCase> {};

// A picture every 7 ticks of 66667 microseconds: encoders that write
// their time base in 16 bits get one they can write, and every picture
// keeps its time, as `ffmpeg -i slides.avi OUT` keeps it.
TEST_P(IrregularTiming, ReachesEveryEncoder) {
    const TimingCase& c = GetParam();
    const CommandResult r = Run(kYcfilter + " --codec " + c.codec + " slides.avi " + c.output);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<double> want = PictureTimes("slides.avi");
    const std::vector<double> got = PictureTimes(c.output);
    ASSERT_GT(want.size(), 10u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.002) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, IrregularTiming,
                         ::testing::Values(TimingCase{"mpeg4_into_avi", "mpeg4", "slides_mpeg4.avi"},
                                           TimingCase{"mpeg4_into_matroska", "mpeg4", "slides_mpeg4.mkv"},
                                           TimingCase{"h263p_into_avi", "h263p", "slides_h263p.avi"},
                                           TimingCase{"cinepak_into_avi", "cinepak", "slides_cinepak.avi"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// MP4's chapters are a list and a text track; through a pipe FFmpeg shows
// the track as subtitles. Either way the output gets the chapters and no
// subtitle stream.
TEST_F(MadeInputs, Mp4ChaptersThroughAPipeStayChapters) {
    CommandResult r =
        Run("printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=500\\ntitle=One\\n"
            "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=500\\nEND=1000\\ntitle=Two\\n' > chapters.txt && " +
            kFfmpeg +
            " -f lavfi -i testsrc2=s=64x48:r=25:d=1 -i chapters.txt -map_metadata 1 -map_chapters 1 "
            "-c:v libx264 -movflags +faststart chapters.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& run :
         {kYcfilter + " chapters.mp4 from_file.mkv", "cat chapters.mp4 | " + kYcfilter + " - from_pipe.mkv"}) {
        r = Run(run);
        ASSERT_EQ(r.exit_code, 0) << run << ": " << r.err;
    }
    for (const char* output : {"from_file.mkv", "from_pipe.mkv"}) {
        r = Run(kFfprobe + " -show_entries stream=codec_type:chapter_tags=title -of csv=p=0 " + output);
        EXPECT_EQ(r.out, "video\nOne\nTwo\n") << output;
    }
}

struct ByteCase {
    const char* name;
    const char* format;          // FFmpeg's name of the demuxer
    std::vector<uint8_t> bytes;  // the whole input
    int64_t last_packet_end;     // -1: unknown
    const char* missing;         // nullptr: whole
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class ContainerEnd : public ::testing::TestWithParam<ByteCase> {};

std::vector<uint8_t> Riff(uint32_t declared, size_t size) {
    std::vector<uint8_t> bytes(size, 0x55);
    const char* const header = "RIFF....AVI ";
    for (size_t i = 0; i < 12; ++i) bytes[i] = static_cast<uint8_t>(header[i]);
    for (size_t i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(declared >> (8 * i));
    return bytes;
}

// A NUT stream of `data` bytes of frames ending with an index of 40 bytes
// whose pointer says `distance`.
std::vector<uint8_t> Nut(size_t data, uint64_t distance) {
    std::vector<uint8_t> bytes(data, 0x33);
    for (uint8_t byte : {0x4E, 0x58, 0xDD, 0x67, 0x2F, 0x23, 0xE6, 0x4E}) bytes.push_back(byte);
    bytes.resize(data + 40 - 12, 0x11);
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(distance >> shift));
    for (int i = 0; i < 4; ++i) bytes.push_back(0xAB);
    return bytes;
}

// The checks over byte patterns as a reader keeps them: the length and
// the bytes at both ends.
TEST_P(ContainerEnd, SaysWhatIsMissing) {
    const ByteCase& c = GetParam();
    const AVInputFormat* format = av_find_input_format(c.format);
    ASSERT_NE(format, nullptr);
    // Nothing known of the input (a file that could not be opened again):
    // nothing to say.
    EXPECT_EQ(MissingEnd(*format, InputEnds(), c.last_packet_end), "");
    InputEnds ends;
    ends.size = static_cast<int64_t>(c.bytes.size());
    ends.head.assign(c.bytes.begin(),
                     c.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(c.bytes.size(), kHeadBytes)));
    ends.tail.assign(c.bytes.end() - static_cast<std::ptrdiff_t>(std::min(c.bytes.size(), kTailBytes)), c.bytes.end());
    const std::string missing = MissingEnd(*format, ends, c.last_packet_end);
    if (c.missing == nullptr)
        EXPECT_EQ(missing, "");
    else
        EXPECT_EQ(missing, c.missing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContainerEnd,
    ::testing::Values(ByteCase{"riff_whole", "avi", Riff(992, 1000), -1, nullptr},
                      ByteCase{"riff_with_bytes_after", "avi", Riff(992, 1200), -1, nullptr},
                      ByteCase{"riff_odd_length_padded", "avi", Riff(991, 1000), -1, nullptr},
                      ByteCase{"riff_cut", "avi", Riff(992, 999), -1,
                               "it ends after 999 of the 1000 bytes its RIFF header declares"},
                      ByteCase{"riff_never_patched", "avi", Riff(UINT32_MAX, 999), -1, nullptr},
                      ByteCase{"nut_whole", "nut", Nut(500, 40), -1, nullptr},
                      // From a pipe, the start of an index longer than the kept tail is
                      // not seen: its pointer alone is taken.
                      ByteCase{"nut_index_longer_than_the_kept_tail", "nut", Nut(200000, 150000), -1, nullptr},
                      ByteCase{"nut_pointer_to_no_index", "nut", Nut(500, 48), -1,
                               "it ends without the index that ends a whole NUT stream"},
                      ByteCase{"nut_pointer_past_the_start", "nut", Nut(500, 100000), -1,
                               "it ends without the index that ends a whole NUT stream"},
                      ByteCase{"nut_cut_in_zeros", "nut", std::vector<uint8_t>(5000, 0), -1,
                               "it ends without the index that ends a whole NUT stream"},
                      ByteCase{"y4m_whole", "yuv4mpegpipe", std::vector<uint8_t>(1000, 0x10), 1000, nullptr},
                      ByteCase{"y4m_cut", "yuv4mpegpipe", std::vector<uint8_t>(1000, 0x10), 990,
                               "it ends inside a picture, 10 bytes after the last whole one"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace yc
