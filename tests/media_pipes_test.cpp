// ycfilter between two ffmpeg commands: media on standard input and output
// (--format), FFmpeg's own log (--loglevel) and --version, run as a user
// runs them, against the same files run without pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "support/command.h"
#include "tools/cli_options.h"
#include "tools/endpoint_kinds.h"
#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::RunCommand;

const std::string kYcfilter = YCFILTER_PATH;
const std::string kFfmpeg = std::string(FFMPEG_PATH) + " -v error -y";
const std::string kFfprobe = std::string(FFPROBE_PATH) + " -v error";

class Pipes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::path(TEST_SCRATCH_DIR) / ("pipes-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Two seconds of moving pictures with sound, lossless, keyframes every 10.
        const CommandResult r =
            Run(kFfmpeg +
                " -f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000:duration=2 -pix_fmt yuv420p -c:v ffv1 -g 10 -c:a flac src.mkv");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Runs in the scratch directory: the tests name their files relative to it.
    static CommandResult Run(const std::string& command) {
        return RunCommand("cd '" + dir_.string() + "' && " + command, dir_);
    }
    // The decoded video of a file as FFmpeg's per-frame checksums.
    static std::string VideoFrames(const std::string& input, const std::string& input_options = "") {
        const CommandResult r = Run(kFfmpeg + " " + input_options + " -i " + input + " -map 0:v -f framemd5 -");
        EXPECT_EQ(r.exit_code, 0) << input << ": " << r.err;
        std::string frames;
        for (size_t at = 0, next; at < r.out.size(); at = next + 1) {
            next = r.out.find('\n', at);
            if (next == std::string::npos) next = r.out.size();
            const std::string line = r.out.substr(at, next - at);
            if (!line.empty() && line[0] != '#') frames += line + "\n";
        }
        return frames;
    }
    // The last column of framemd5's lines: the pictures without their times.
    static std::vector<std::string> Checksums(const std::string& frames) {
        std::vector<std::string> sums;
        for (size_t at = 0, next; at < frames.size(); at = next + 1) {
            next = frames.find('\n', at);
            const size_t comma = frames.rfind(',', next);
            sums.push_back(frames.substr(comma + 1, next - comma - 1));
        }
        return sums;
    }
    static size_t Lines(const std::string& text) {
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    static inline fs::path dir_;
};

// ffmpeg | ycfilter - --format nut - | ffmpeg: the same pictures, bit for
// bit, as ycfilter over the file, with the sound kept.
TEST_F(Pipes, BetweenTwoFfmpegCommandsAsOverTheFile) {
    auto r = Run(kYcfilter + " tessolve src.mkv --codec ffv1 direct.mkv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run(kFfmpeg + " -i src.mkv -c copy -f nut - | " + kYcfilter + " tessolve - --format nut --codec ffv1 - | " +
            kFfmpeg + " -i - -c copy piped.mkv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string direct = VideoFrames("direct.mkv");
    EXPECT_EQ(Lines(direct), 50u);
    EXPECT_EQ(VideoFrames("piped.mkv"), direct);
    r = Run(kFfprobe + " -show_entries stream=codec_type,codec_name -of csv=p=0 piped.mkv");
    EXPECT_EQ(r.out, "ffv1,video\nflac,audio\n");
}

// --frames on standard input: the pipe is read front to back, never sought,
// and gives the frames the file gives by seeking.
TEST_F(Pipes, FramesOfStandardInputAsOfTheFile) {
    auto r = Run(kYcfilter + " velmar --frames 23:31 src.mkv --codec ffv1 range_direct.mkv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run("cat src.mkv | " + kYcfilter +
            " velmar --frames 23:31 - --format matroska --codec ffv1 - | cat >range_piped.mkv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string direct = VideoFrames("range_direct.mkv");
    EXPECT_EQ(Lines(direct), 8u);
    EXPECT_EQ(VideoFrames("range_piped.mkv"), direct);
}

struct PipeFormat {
    const char* name;
    const char* format;        // --format
    const char* read_options;  // what ffmpeg needs to read it back
    const char* file;          // the same output written to a file
    bool same_times = true;    // false: compare the pictures only
};

class PipeOutputs : public Pipes, public ::testing::WithParamInterface<PipeFormat> {};

// Each muxer written to a pipe (| cat: never a seekable file) gives the
// pictures the same muxer gives in a file.
TEST_P(PipeOutputs, SamePicturesAsTheFile) {
    const PipeFormat& f = GetParam();
    const std::string piped = std::string("piped_") + f.name;
    auto r = Run(kYcfilter + " velmar src.mkv --format " + f.format + " - | cat >" + piped);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run(kYcfilter + " velmar src.mkv --format " + f.format + " " + f.file + " --overwrite");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string direct = VideoFrames(f.file, f.read_options);
    EXPECT_EQ(Lines(direct), 50u);
    if (f.same_times)
        EXPECT_EQ(VideoFrames(piped, f.read_options), direct);
    else
        EXPECT_EQ(Checksums(VideoFrames(piped, f.read_options)), Checksums(direct));
}

INSTANTIATE_TEST_SUITE_P(
    Muxers, PipeOutputs,
    ::testing::Values(PipeFormat{"y4m", "y4m", "", "file.y4m"},
                      PipeFormat{"yuv4mpegpipe", "yuv4mpegpipe", "", "file2.y4m"},
                      PipeFormat{"rawvideo", "rawvideo", "-f rawvideo -pix_fmt yuv420p -s 64x48", "file.raw"},
                      PipeFormat{"matroska", "matroska", "", "file.mkv"}, PipeFormat{"nut", "nut", "", "file.nut"},
                      PipeFormat{"mpegts", "mpegts", "", "file.ts"},
                      // MP4 on a pipe is written as fragments, without the edit
                      // list that starts H.264 with B-frames at time 0 in a file.
                      PipeFormat{"mp4", "mp4", "", "file.mp4", false},
                      // An unusual extension with the muxer named.
                      PipeFormat{"named_file", "matroska", "", "file.video"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct Refusal {
    const char* name;
    const char* arguments;
    const char* message;
};

class PipeRefusals : public Pipes, public ::testing::WithParamInterface<Refusal> {};

// Refused in one line, with nothing on standard output.
TEST_P(PipeRefusals, OneLineAndNoOutput) {
    const Refusal& c = GetParam();
    const auto r = Run(kYcfilter + " velmar " + c.arguments);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.err.rfind("ycfilter: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PipeRefusals,
    ::testing::Values(
        // GXF must go back to patch its header: FFmpeg cannot stream it.
        Refusal{"seeking_muxer", "--loglevel quiet src.mkv --format gxf -", "does not support streamed output"},
        Refusal{"own_files", "src.mkv --format hls -", "writes files of its own"},
        Refusal{"unknown_muxer", "src.mkv --format nosuch -", "'nosuch' is not an FFmpeg muxer"},
        Refusal{"format_for_raw_output", "src.mkv --format nut out.yc", "--format needs a picture or video"},
        Refusal{"empty_standard_input", "--loglevel quiet - out.mkv </dev/null", "cannot read standard input"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A pseudo-terminal held open at both ends: what a command writes to
// name() can be read back from it, without waiting.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        name_ = ptsname(master_);
        terminal_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        if (terminal_ >= 0) close(terminal_);
        if (master_ >= 0) close(master_);
    }
    bool ready() const { return terminal_ >= 0; }
    const std::string& name() const { return name_; }
    // Everything written to the terminal so far.
    std::string Written() const {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(master_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    int master_ = -1;
    int terminal_ = -1;
    std::string name_;
};

struct TerminalCase {
    const char* name;
    const char* options;  // between INPUT (standard input) and OUTPUT (-)
    const char* data;     // as the refusal names it
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalOutputs : public Pipes, public ::testing::WithParamInterface<TerminalCase> {};

// As gzip does: binary data is not dumped on a terminal, and the refusal
// comes before standard input is read. The line written after the run shows
// that the terminal receives what is written to it. One small picture: what
// a faulty run writes fits the terminal's buffer, so it never waits for a
// reader.
TEST_P(TerminalOutputs, AreRefusedBeforeReading) {
    const TerminalCase& c = GetParam();
    const std::string input = std::string("tiny_") + c.name + ".mkv";
    ASSERT_EQ(Run(kFfmpeg + " -f lavfi -i testsrc2=size=8x8:rate=25 -frames:v 1 -c:v ffv1 " + input).exit_code, 0);
    const PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ready()) << std::strerror(errno);
    const auto r = Run("(" + kYcfilter + " velmar - " + c.options + " - >" + terminal.name() +
                       "; echo status $? >&2; echo after >" + terminal.name() + "; cat >rest.mkv) <" + input);
    EXPECT_EQ(r.err, std::string("ycfilter: refusing to write ") + c.data +
                         " to a terminal: redirect standard output (> FILE, | PROGRAM) or name an OUTPUT file\n"
                         "status 1\n");
    EXPECT_EQ(terminal.Written(), "after\r\n");
    EXPECT_EQ(testing::Slurp(dir_ / "rest.mkv"), testing::Slurp(dir_ / input));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalOutputs,
    ::testing::Values(TerminalCase{"raw_frames", "", "raw frames"}, TerminalCase{"video", "--format nut", "nut data"},
                      TerminalCase{"picture", "--format image2pipe --codec png", "image2pipe data"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// FFmpeg's own log. Without --loglevel, the reading side's warnings reach
// the user: an MPEG-TS recording cut off in the middle of a packet is read
// to its end, and the demuxer says what it found. --loglevel quiet silences
// it, --loglevel error shows errors only.
TEST_F(Pipes, FfmpegsWarningsAboutTheInputReachTheUser) {
    auto r = Run(kFfmpeg + " -i src.mkv -c:v libx264 -g 10 -c:a aac whole.ts");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t size = static_cast<size_t>(fs::file_size(dir_ / "whole.ts"));
    r = Run("head -c " + std::to_string(size / 2 + 77) + " whole.ts >cut.ts");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string run = kYcfilter + " velmar cut.ts cut.mkv --overwrite";
    r = Run(run);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.rfind("[mpegts @ 0x", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("] PES packet size mismatch\n"), std::string::npos) << r.err;
    r = Run(run + " --loglevel quiet");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = Run(run + " --loglevel error");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A TS packet missing from a recording: the demuxer reports each corrupt
// packet in two pieces ("Packet corrupt (...)" then "."), which reach the
// user as one line each.
TEST_F(Pipes, FfmpegsMessagesInPiecesAreWholeLines) {
    auto r = Run(kFfmpeg + " -i src.mkv -c:v libx264 -g 10 -an gap_whole.ts");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run("head -c " + std::to_string(188 * 60) + " gap_whole.ts >gap.ts && tail -c +" +
            std::to_string(188 * 61 + 1) + " gap_whole.ts >>gap.ts");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run(kYcfilter + " velmar --keep-partial gap.ts gap.mkv --overwrite");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int corrupt = 0;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[mpegts @ 0x", 0) != 0) continue;
        EXPECT_NE(line.find("] Packet corrupt (stream = "), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with(").")) << line;
        ++corrupt;
    }
    EXPECT_GE(corrupt, 1) << r.err;
}

// A damaged input that is refused: at the default level ycfilter's one line
// gives FFmpeg's reason; --loglevel error shows FFmpeg's own lines first,
// and ycfilter's line is still the last.
TEST_F(Pipes, FfmpegsErrorsPassAtErrorLevelBeforeOurOwnLine) {
    auto r = Run(kFfmpeg + " -i src.mkv -map 0:v -c:v libx264 -g 10 damaged.mkv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    {
        // Zeros over the middle of the file.
        std::fstream file(dir_ / "damaged.mkv", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(fs::file_size(dir_ / "damaged.mkv") / 2));
        const std::string zeros(3000, '\0');
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    const std::string run = kYcfilter + " velmar damaged.mkv refused.mkv";
    const CommandResult plain = Run(run);
    EXPECT_NE(plain.exit_code, 0);
    EXPECT_EQ(plain.err.rfind("ycfilter: cannot read damaged.mkv to its end (", 0), 0u) << plain.err;
    EXPECT_EQ(Lines(plain.err), 1u) << plain.err;
    // Which of the demuxer's and the decoder's complaints comes first
    // depends on the decoder's threads; both are FFmpeg's lines, and ours
    // is the last.
    r = Run(run + " --loglevel error");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.err.rfind('[', 0), 0u) << r.err;
    EXPECT_NE(r.err.find("[matroska,webm @ 0x"), std::string::npos) << r.err;
    const size_t last = r.err.rfind("\nycfilter: cannot read damaged.mkv to its end (");
    ASSERT_NE(last, std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err.substr(last + 1)), 1u) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "refused.mkv"));
}

// A clean run says nothing by default; --loglevel info shows the writing
// side's information too.
TEST_F(Pipes, LogLevelInfoShowsTheEncoder) {
    // FLAC sound asked to become AAC: no note on the choice either.
    auto r = Run(kYcfilter + " velmar --audio aac src.mkv clean.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = Run(kYcfilter + " velmar src.mkv clean.mp4 --overwrite --loglevel info");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[libx264 @ 0x"), std::string::npos) << r.err;
    r = Run(kYcfilter + " velmar src.mkv clean.mp4 --overwrite --loglevel loud");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.err, "ycfilter: --loglevel 'loud' is not quiet, error, warning, info, verbose or debug\n");
}

struct RawOrMedia {
    std::vector<std::string> args;
    bool raw_input;
    bool raw_output;
};

// - is raw frames on input only with --size, and on output only without
// --format; .yc files always are.
TEST(PipeOptions, DashIsRawFramesOnlyWithSizeOrWithoutFormat) {
    const RawOrMedia cases[] = {
        {{"velmar", "-", "out.mkv"}, false, false},
        {{"velmar", "--size", "8x6", "-", "out.mkv"}, true, false},
        {{"velmar", "in.mkv", "-"}, false, true},
        {{"velmar", "in.mkv", "--format", "nut", "-"}, false, false},
        {{"velmar", "-", "--format", "y4m", "-"}, false, false},
        {{"velmar", "--size", "8x6", "in.yc", "--format", "matroska", "out.video"}, true, false},
    };
    for (const RawOrMedia& c : cases) {
        const CliOptions options = ParseCommandLine(c.args);
        EXPECT_EQ(IsRawInput(options.input, options.width != 0), c.raw_input) << options.input;
        EXPECT_EQ(IsRawOutput(options.output, !options.format.empty()), c.raw_output) << options.output;
    }
    EXPECT_EQ(ParseCommandLine({"velmar", "in.mkv", "--format", "nut", "--codec", "ffv1", "-"}).format, "nut");
    EXPECT_EQ(ParseCommandLine({"velmar", "in.mkv", "out.mkv", "--loglevel", "debug"}).loglevel, "debug");
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"velmar", "in.mkv", "--codec", "ffv1", "-"},
          std::vector<std::string>{"velmar", "in.mkv", "--format", "nut", "out.yc"},
          std::vector<std::string>{"velmar", "in.mkv", "out.mkv", "--loglevel", "loud"},
          std::vector<std::string>{"velmar", "in.mkv", "--format"}})
        EXPECT_THROW(ParseCommandLine(refused), std::runtime_error) << refused.back();
}

TEST_F(Pipes, VersionNamesToolPluginsAndFfmpegLibraries) {
    const auto r = Run(kYcfilter + " --version");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string version = PROJECT_VERSION;
    auto library = [](const char* name, int major, int minor, int micro) {
        return std::string(name) + " " + std::to_string(major) + "." + std::to_string(minor) + "." +
               std::to_string(micro) + "\n";
    };
    for (const std::string& line :
         {"ycfilter " + version + "\n", "velmar " + version + " (Ostrel)\n", "tessolve " + version + " (Quadrix)\n",
          library("libavformat", LIBAVFORMAT_VERSION_MAJOR, LIBAVFORMAT_VERSION_MINOR, LIBAVFORMAT_VERSION_MICRO),
          library("libavcodec", LIBAVCODEC_VERSION_MAJOR, LIBAVCODEC_VERSION_MINOR, LIBAVCODEC_VERSION_MICRO),
          library("libavutil", LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR, LIBAVUTIL_VERSION_MICRO),
          library("libswscale", LIBSWSCALE_VERSION_MAJOR, LIBSWSCALE_VERSION_MINOR, LIBSWSCALE_VERSION_MICRO)})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    EXPECT_EQ(r.out.rfind("ycfilter ", 0), 0u) << r.out;
}

}  // namespace
}  // namespace yc
