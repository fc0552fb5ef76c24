// ycfilter writing every common picture and video format, and the encoders
// users ask for by name, from a handful of small inputs made with FFmpeg's
// own tools. Each case either succeeds with a file FFmpeg reads back as the
// same pictures, or is refused with one clear line and leaves nothing behind.
// tessolve runs at strength 0, where it leaves the pictures as they are, so
// the closeness of the output to the input measures the format path alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/command.h"
#include "support/scratch_dir.h"
#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::RunCommand;

// Per process: CTest runs the cases of this program in parallel processes.
const fs::path kInputs = fs::path(TEST_SCRATCH_DIR) / ("format-inputs-" + std::to_string(getpid()));
const std::string kPhoto = std::string(SAMPLES_DIR) + "/coffee_noisy.png";

// A path quoted for the shell.
std::string Q(const fs::path& path) {
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

struct InputFile {
    int width;
    int height;
    int frames;
    // The pixel format both pictures are converted to before they are
    // compared: the input's own (without its alpha, which the host drops).
    const char* compare_format;
    std::string make;  // ffmpeg arguments after the global ones, writing the file
};

// The inputs, by file name. Sizes and frame counts are what ffprobe reports
// for them; MakeInput checks that. The pictures are a blurred crop of the
// photograph, panning 4 pixels a frame in the videos: smooth colour, so that
// FFmpeg's and ycfilter's equally valid ways of resampling 4:2:0 chroma at
// a sharp colour edge do not count against a lossless format.
const std::map<std::string, InputFile>& Inputs() {
    static const std::map<std::string, InputFile> inputs = [] {
        const std::string photo = "-loop 1 -framerate 25 -i " + Q(kPhoto) + " ";
        auto pan = [](const char* size_and_format) {
            return std::string(" -vf \"gblur=sigma=1.5,") + size_and_format + "\" ";
        };
        const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.2 -shortest ";
        return std::map<std::string, InputFile>{
            // 8-bit 4:2:0 H.264 with AAC sound, as phones and cameras write.
            {"h264.mp4",
             {176, 144, 5, "yuv420p",
              photo + sound + pan("crop=176:144:200+4*n:150,format=yuv420p") +
                  "-frames:v 5 -c:v libx264 -crf 12 -c:a aac"}},
            // The same kind of pictures without sound, stored losslessly.
            {"plain.mkv",
             {176, 144, 5, "yuv420p",
              photo + pan("crop=176:144:200+4*n:150,format=yuv420p") + "-frames:v 5 -c:v ffv1"}},
            // The photograph's own grain and detail, unblurred: hard to compress,
            // so a lossy default of too low a quality shows.
            {"noisy.mkv",
             {176, 144, 5, "yuv420p", photo + "-vf crop=176:144:200+4*n:150,format=yuv420p -frames:v 5 -c:v ffv1"}},
            // Odd width and height: 4:2:0 chroma planes of rounded-up size.
            {"odd.mkv",
             {161, 97, 4, "yuv420p",
              photo + pan("crop=161:97:201+4*n:151:exact=1,format=yuv420p") + "-frames:v 4 -c:v ffv1"}},
            // 10-bit 4:2:2, as editing cameras write.
            {"ten.mkv",
             {160, 96, 4, "yuv422p10le",
              photo + pan("crop=160:96:200+4*n:150,format=yuv422p10le") + "-frames:v 4 -c:v ffv1"}},
            // An RGB photograph, and one with an alpha channel (a left-to-right ramp).
            {"photo.png", {160, 96, 1, "rgb24", "-i " + Q(kPhoto) + pan("crop=160:96:200:150") + "-frames:v 1"}},
            {"alpha.png",
             {160, 96, 1, "rgb24",
              "-i " + Q(kPhoto) +
                  pan("crop=160:96:200:150,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*X/W'") +
                  "-frames:v 1"}},
            // An MPEG transport stream (time base 1/90000) with MPEG audio, as
            // broadcast recorders write.
            {"clip.ts",
             {176, 144, 5, "yuv420p",
              photo + "-f lavfi -i sine=sample_rate=48000 -t 0.2 -shortest" +
                  pan("crop=176:144:200+4*n:150,format=yuv420p") + "-frames:v 5 -c:v mpeg2video -q:v 2 -c:a mp2"}},
        };
    }();
    return inputs;
}

// ffprobe's "flat" output keeps the file's own streams apart from the
// programs' copies of them (MPEG-TS lists each stream twice otherwise).
std::map<std::string, std::string> ProbeStreams(const fs::path& file, const fs::path& dir, std::string* error) {
    const CommandResult r = RunCommand(std::string(FFPROBE_PATH) + " -v error -count_frames -show_entries " +
                                           "stream=index,codec_type,codec_name,width,height,pix_fmt,nb_read_frames" +
                                           " -of flat " + Q(file),
                                       dir);
    std::map<std::string, std::string> values;
    if (r.exit_code != 0) {
        *error = "ffprobe exit " + std::to_string(r.exit_code) + ": " + r.err;
        return values;
    }
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("streams.stream.", 0) != 0) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(15, eq - 15)] = value;  // "0.width" -> "176"
    }
    return values;
}

// Makes an input the first time a case of this process asks for it (CTest
// runs each case in its own process, so most need only one input); returns
// what went wrong, or "".
std::string MakeInput(const std::string& name) {
    static std::map<std::string, std::string> made;
    if (const auto found = made.find(name); found != made.end()) return found->second;
    const InputFile& input = Inputs().at(name);
    const std::string command =
        std::string(FFMPEG_PATH) + " -v error -y -nostdin " + input.make + " " + Q(kInputs / name);
    const CommandResult r = RunCommand(command, kInputs);
    std::string problem;
    if (r.exit_code != 0) {
        problem = command + "\n" + r.err;
    } else {
        std::string error;
        auto streams = ProbeStreams(kInputs / name, kInputs, &error);
        const std::string got = streams["0.codec_type"] + " " + streams["0.width"] + "x" + streams["0.height"] + " " +
                                streams["0.nb_read_frames"] + " frames";
        const std::string wanted = "video " + std::to_string(input.width) + "x" + std::to_string(input.height) + " " +
                                   std::to_string(input.frames) + " frames";
        if (!error.empty() || got != wanted) problem = name + " is " + got + ", not " + wanted + " " + error;
    }
    return made[name] = problem;
}

// The inputs' directory, for the whole process.
class FormatInputs : public ::testing::Environment {
public:
    void SetUp() override {
        fs::remove_all(kInputs);
        fs::create_directories(kInputs);
    }
    void TearDown() override { fs::remove_all(kInputs); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FormatInputs);

enum class Expect {
    Success,           // a good tool writes this
    SuccessOrRefusal,  // the format may truly be unable to hold the input: a correct file or one clear refusal
    Refusal,           // the format cannot hold what the input carries: one clear refusal
};

// PSNR thresholds in dB, of the decoded output against the decoded input.
constexpr double kLossless = 40.0;  // lossless codecs (up to a change of pixel format or bit depth)
constexpr double kLossy = 28.0;     // lossy codecs at their default quality
constexpr double kPalette = 20.0;   // GIF: 256 colours per picture cannot keep a photograph's

struct FormatCase {
    const char* input;   // a name from Inputs()
    const char* output;  // output file name: the extension chooses the format
    const char* codec;   // --codec, or "" for the format's default
    Expect expect;
    double min_psnr;
    // Sizes other than the input's that the format may need ("WxH,WxH"), and
    // why; "" when the output keeps the input's size.
    const char* other_sizes = "";
    const char* why = "";
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.input << " -> " << c.output << (*c.codec ? std::string(" --codec ") + c.codec : std::string())
        << (c.expect == Expect::Success   ? std::string(", must succeed")
            : c.expect == Expect::Refusal ? std::string(", must be refused: ") + c.why
                                          : std::string(", may be refused: ") + c.why)
        << ", PSNR > " << c.min_psnr;
}

bool IsPictureFile(const std::string& name) {
    for (const char* ext : {".png", ".jpg", ".tif", ".bmp", ".webp"})
        if (name.size() > std::strlen(ext) && name.compare(name.size() - std::strlen(ext), std::string::npos, ext) == 0)
            return true;
    return false;
}

// The encoder the case needs, or "" if FFmpeg has it anyway.
std::string OptionalEncoder(const FormatCase& c) {
    const std::string codec = c.codec;
    if (codec == "libx265" || codec == "libvpx-vp9") return codec;
    const std::string out = c.output;
    if (out.size() > 5 && out.compare(out.size() - 5, 5, ".webp") == 0) return "libwebp";
    return "";
}

// A refusal that names no problem: FFmpeg's or the C library's bare error text.
bool IsBareErrorText(const std::string& line) {
    for (const char* bare :
         {"Success", "Invalid argument", "Unknown error occurred", "Operation not permitted",
          "Invalid data found when processing input", "Not yet implemented in FFmpeg, patches welcome"})
        if (line.size() >= std::strlen(bare) &&
            line.compare(line.size() - std::strlen(bare), std::string::npos, bare) == 0)
            return true;
    return line.find("Error number") != std::string::npos;
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return "[" + text + "]";
}

class MediaFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        dir_ = yc::testing::FreshScratchDir("formats-");
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // PSNR ("average:" over all planes and frames) of `output` against the
    // input, frame by frame in order: both are renumbered from 0, so a
    // container's start offset does not pair the wrong frames. An output
    // of another size is scaled back to the input's first.
    double Psnr(const fs::path& output, const fs::path& input, const InputFile& in, bool resize, std::string* log) {
        const std::string size = std::to_string(in.width) + ":" + std::to_string(in.height);
        const std::string format = in.compare_format;
        const std::string graph = "[0:v]settb=1/25,setpts=N" + (resize ? ",scale=" + size : std::string()) +
                                  ",format=" + format + "[a];[1:v]settb=1/25,setpts=N,format=" + format +
                                  "[b];[a][b]psnr=shortest=1";
        const CommandResult r = RunCommand(std::string(FFMPEG_PATH) + " -nostdin -hide_banner -i " + Q(output) +
                                               " -i " + Q(input) + " -an -sn -lavfi '" + graph + "' -f null -",
                                           dir_);
        *log = r.err;
        const size_t at = r.err.rfind("average:");
        if (r.exit_code != 0 || at == std::string::npos) return -1.0;
        const std::string value = r.err.substr(at + 8, r.err.find(' ', at) - at - 8);
        if (value == "inf") return INFINITY;
        return std::strtod(value.c_str(), nullptr);
    }

    fs::path dir_;
};

// One run of ycfilter into the case's format: a correct file, or (where the
// table allows it) one clear line and an untouched directory. Never a crash
// and never a leftover temporary file.
TEST_P(MediaFormats, WritesAReadableCloseCopyOrRefusesCleanly) {
    const FormatCase& c = GetParam();
    ASSERT_EQ(MakeInput(c.input), "") << "the input could not be made";
    if (const std::string encoder = OptionalEncoder(c);
        !encoder.empty() && avcodec_find_encoder_by_name(encoder.c_str()) == nullptr)
        GTEST_SKIP() << "FFmpeg has no " << encoder << " encoder";
    const InputFile& in = Inputs().at(c.input);
    const fs::path input = kInputs / c.input;
    const fs::path out_dir = dir_ / "out";
    const fs::path output = out_dir / c.output;
    const bool picture = IsPictureFile(c.output);

    std::string command =
        std::string(YCFILTER_PATH) + " tessolve --quiet --set strength=0 " + Q(input) + " " + Q(output);
    if (*c.codec) command += std::string(" --codec ") + c.codec;
    if (picture && in.frames > 1) command += " --frames 0:1";
    const CommandResult r = RunCommand(command, dir_);
    SCOPED_TRACE(command);

    // The shell reports a death by signal as 128 + N (139: segmentation fault).
    ASSERT_TRUE(r.exit_code >= 0 && r.exit_code < 128)
        << "ycfilter crashed: exit " << r.exit_code << ", stderr: " << r.err << ", left " << Joined(Listing(out_dir));
    const auto left = Listing(out_dir);
    if (r.exit_code != 0) {
        EXPECT_NE(c.expect, Expect::Success) << "refused (exit " << r.exit_code << "): " << r.err;
        EXPECT_EQ(r.err.rfind("ycfilter: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_FALSE(IsBareErrorText(line)) << "names no problem: " << line;
        EXPECT_TRUE(left.empty()) << "left behind " << Joined(left);
        return;
    }

    ASSERT_NE(c.expect, Expect::Refusal) << "written although " << c.why;
    // Notes (an odd size coded as 4:4:4, say) are the only lines allowed.
    std::string err = r.err;
    for (size_t note; (note = err.find("ycfilter: note: ")) != std::string::npos;)
        err.erase(note,
                  err.find('\n', note) == std::string::npos ? std::string::npos : err.find('\n', note) - note + 1);
    EXPECT_EQ(err, "");
    ASSERT_EQ(left, std::vector<std::string>{c.output}) << "the output, and only it";

    std::string probe_error;
    auto streams = ProbeStreams(output, dir_, &probe_error);
    ASSERT_EQ(probe_error, "");
    int video_streams = 0;
    std::string video;
    for (int i = 0; streams.count(std::to_string(i) + ".codec_type"); ++i)
        if (streams[std::to_string(i) + ".codec_type"] == "video") {
            ++video_streams;
            video = std::to_string(i) + ".";
        }
    ASSERT_EQ(video_streams, 1) << "video streams in the output";
    const std::string size = streams[video + "width"] + "x" + streams[video + "height"];
    const std::string input_size = std::to_string(in.width) + "x" + std::to_string(in.height);
    const std::string allowed = "," + std::string(c.other_sizes) + ",";
    const bool resized = size != input_size;
    EXPECT_TRUE(!resized || allowed.find("," + size + ",") != std::string::npos)
        << "size " << size << ", input " << input_size << " (" << streams[video + "codec_name"] << ")";
    EXPECT_EQ(streams[video + "nb_read_frames"], std::to_string(picture ? 1 : in.frames))
        << "frames of " << streams[video + "codec_name"] << " " << streams[video + "pix_fmt"];

    if (std::string(c.input) == "alpha.png" && c.min_psnr >= kLossless) {
        // The alpha plane, exactly.
        auto alpha = [&](const fs::path& file) {
            return RunCommand(std::string(FFMPEG_PATH) + " -v error -i " + Q(file) +
                                  " -vf alphaextract,format=gray -f rawvideo - | md5sum",
                              dir_)
                .out;
        };
        EXPECT_EQ(alpha(output), alpha(input)) << "alpha of " << c.output;
    }

    std::string log;
    const double psnr = Psnr(output, input, in, resized, &log);
    EXPECT_GT(psnr, c.min_psnr) << streams[video + "codec_name"] << " " << streams[video + "pix_fmt"] << "\n"
                                << log.substr(log.size() > 600 ? log.size() - 600 : 0);
}

constexpr Expect kOk = Expect::Success;
constexpr Expect kMay = Expect::SuccessOrRefusal;
constexpr Expect kNo = Expect::Refusal;
constexpr const char* kAlphaWhy = "the format cannot hold the input's transparency, which is never dropped unasked";

// DV holds only 720x480 at 29.97 fps and 720x576 at 25 fps.
constexpr const char* kDvSizes = "720x480,720x576";
constexpr const char* kDvWhy = "DV holds only 720x480 (29.97 fps) or 720x576 (25 fps)";
constexpr const char* kAacWhy = "the container cannot hold the AAC sound unchanged";
constexpr const char* kOddWhy = "the format's codec takes 4:2:0 pictures only, which need an even size";

INSTANTIATE_TEST_SUITE_P(
    Table, MediaFormats,
    ::testing::Values(
        // input         output       --codec       outcome  PSNR > (dB)  other sizes, why
        // Every video extension, from H.264 with AAC sound.
        FormatCase{"h264.mp4", "out.mkv", "", kOk, kLossy}, FormatCase{"h264.mp4", "out.mp4", "", kOk, kLossy},
        FormatCase{"h264.mp4", "out.mov", "", kOk, kLossy}, FormatCase{"h264.mp4", "out.avi", "", kOk, kLossy},
        FormatCase{"h264.mp4", "out.webm", "", kMay, kLossy, "", kAacWhy},
        FormatCase{"h264.mp4", "out.ts", "", kOk, kLossy}, FormatCase{"h264.mp4", "out.m2ts", "", kOk, kLossy},
        FormatCase{"h264.mp4", "out.mpg", "", kMay, kLossy, "", kAacWhy},
        FormatCase{"h264.mp4", "out.vob", "", kMay, kLossy, "", kAacWhy},
        FormatCase{"h264.mp4", "out.mxf", "", kMay, kLossy, "", kAacWhy},
        FormatCase{"h264.mp4", "out.3gp", "", kOk, kLossy},
        FormatCase{"h264.mp4", "out.dv", "", kMay, kLossy, kDvSizes, kDvWhy},
        FormatCase{"h264.mp4", "out.flv", "", kOk, kLossy}, FormatCase{"h264.mp4", "out.nut", "", kOk, kLossy},
        FormatCase{"h264.mp4", "out.ogv", "", kMay, kLossy, "", kAacWhy},
        FormatCase{"h264.mp4", "out.y4m", "", kMay, kLossless, "", "YUV4MPEG holds no sound"},
        FormatCase{"h264.mp4", "out.gif", "", kMay, kPalette, "", "GIF holds no sound"},
        // Every video extension, from a silent clip.
        FormatCase{"plain.mkv", "out.mkv", "", kOk, kLossy}, FormatCase{"plain.mkv", "out.mp4", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.mov", "", kOk, kLossy}, FormatCase{"plain.mkv", "out.avi", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.webm", "", kOk, kLossy}, FormatCase{"plain.mkv", "out.ts", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.m2ts", "", kOk, kLossy}, FormatCase{"plain.mkv", "out.mpg", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.vob", "", kOk, kLossy}, FormatCase{"plain.mkv", "out.mxf", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.3gp", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.dv", "", kMay, kLossy, kDvSizes, kDvWhy},
        FormatCase{"plain.mkv", "out.flv", "", kOk, kLossy}, FormatCase{"plain.mkv", "out.nut", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.ogv", "", kOk, kLossy}, FormatCase{"plain.mkv", "out.y4m", "", kOk, kLossless},
        FormatCase{"plain.mkv", "out.gif", "", kOk, kPalette},
        // Lossy video formats at their default quality, on fine detail.
        FormatCase{"noisy.mkv", "out.mp4", "", kOk, kLossy}, FormatCase{"noisy.mkv", "out.webm", "", kOk, kLossy},
        FormatCase{"noisy.mkv", "out.ogv", "", kOk, kLossy}, FormatCase{"noisy.mkv", "out.avi", "", kOk, kLossy},
        FormatCase{"noisy.mkv", "out.ts", "", kOk, kLossy}, FormatCase{"noisy.mkv", "out.mpg", "", kOk, kLossy},
        FormatCase{"noisy.mkv", "out.flv", "", kOk, kLossy}, FormatCase{"noisy.mkv", "out.3gp", "", kOk, kLossy},
        FormatCase{"noisy.mkv", "out.nut", "", kOk, kLossy}, FormatCase{"noisy.mkv", "out.jpg", "", kOk, kLossy},
        // One picture of a video, into every picture format.
        FormatCase{"plain.mkv", "out.png", "", kOk, kLossless}, FormatCase{"plain.mkv", "out.jpg", "", kOk, kLossy},
        FormatCase{"plain.mkv", "out.tif", "", kOk, kLossless}, FormatCase{"plain.mkv", "out.bmp", "", kOk, kLossless},
        FormatCase{"plain.mkv", "out.webp", "", kOk, kLossy}, FormatCase{"h264.mp4", "out.jpg", "", kOk, kLossy},
        FormatCase{"h264.mp4", "out.webp", "", kMay, kLossy, "", "WebP holds no sound"},
        // Encoders by name.
        FormatCase{"plain.mkv", "ffv1.mkv", "ffv1", kOk, kLossless},
        FormatCase{"plain.mkv", "utvideo.mkv", "utvideo", kOk, kLossless},
        FormatCase{"plain.mkv", "huffyuv.mkv", "huffyuv", kOk, kLossless},
        FormatCase{"plain.mkv", "ffvhuff.mkv", "ffvhuff", kOk, kLossless},
        FormatCase{"plain.mkv", "x264.mkv", "libx264", kOk, kLossy},
        FormatCase{"plain.mkv", "x265.mkv", "libx265", kOk, kLossy},
        FormatCase{"h264.mp4", "x265.mp4", "libx265", kOk, kLossy},
        FormatCase{"plain.mkv", "mpeg4.mkv", "mpeg4", kOk, kLossy},
        FormatCase{"plain.mkv", "mjpeg.mkv", "mjpeg", kOk, kLossy},
        FormatCase{"plain.mkv", "mjpeg.avi", "mjpeg", kOk, kLossy},
        FormatCase{"plain.mkv", "prores.mov", "prores_ks", kOk, kLossy},
        FormatCase{"plain.mkv", "dnxhd.mov", "dnxhd", kMay, kLossy, "",
                   "DNxHD takes only its fixed broadcast sizes and bit rates"},
        FormatCase{"plain.mkv", "vp9.webm", "libvpx-vp9", kOk, kLossy},
        FormatCase{"plain.mkv", "vp9.mkv", "libvpx-vp9", kOk, kLossy},
        // 10-bit 4:2:2.
        FormatCase{"ten.mkv", "out.mkv", "", kOk, kLossy}, FormatCase{"ten.mkv", "ffv1.mkv", "ffv1", kOk, kLossless},
        FormatCase{"ten.mkv", "out.mp4", "", kOk, kLossy}, FormatCase{"ten.mkv", "out.mov", "", kOk, kLossy},
        FormatCase{"ten.mkv", "out.ts", "", kOk, kLossy}, FormatCase{"ten.mkv", "out.y4m", "", kOk, kLossless},
        FormatCase{"ten.mkv", "out.png", "", kOk, kLossless},
        FormatCase{"ten.mkv", "prores.mov", "prores_ks", kOk, kLossy},
        FormatCase{"ten.mkv", "x265.mp4", "libx265", kOk, kLossy},
        FormatCase{"ten.mkv", "utvideo.mkv", "utvideo", kOk, kLossless},
        FormatCase{"ten.mkv", "ffvhuff.mkv", "ffvhuff", kOk, kLossless},
        // Odd width and height.
        FormatCase{"odd.mkv", "out.mkv", "", kOk, kLossy}, FormatCase{"odd.mkv", "ffv1.mkv", "ffv1", kOk, kLossless},
        FormatCase{"odd.mkv", "out.mp4", "", kOk, kLossy}, FormatCase{"odd.mkv", "out.mov", "", kOk, kLossy},
        FormatCase{"odd.mkv", "out.webm", "", kOk, kLossy},
        FormatCase{"odd.mkv", "out.avi", "", kMay, kLossy, "", kOddWhy},
        FormatCase{"odd.mkv", "out.nut", "", kMay, kLossy, "", kOddWhy},
        FormatCase{"odd.mkv", "out.y4m", "", kOk, kLossless}, FormatCase{"odd.mkv", "out.gif", "", kOk, kPalette},
        FormatCase{"odd.mkv", "out.png", "", kOk, kLossless}, FormatCase{"odd.mkv", "out.jpg", "", kOk, kLossy},
        FormatCase{"odd.mkv", "out.tif", "", kOk, kLossless},
        FormatCase{"odd.mkv", "utvideo.mkv", "utvideo", kOk, kLossless},
        // An RGB photograph.
        FormatCase{"photo.png", "out.png", "", kOk, kLossless}, FormatCase{"photo.png", "out.jpg", "", kOk, kLossy},
        FormatCase{"photo.png", "out.tif", "", kOk, kLossless}, FormatCase{"photo.png", "out.bmp", "", kOk, kLossless},
        FormatCase{"photo.png", "out.webp", "", kOk, kLossy}, FormatCase{"photo.png", "out.gif", "", kOk, kPalette},
        FormatCase{"photo.png", "out.mkv", "", kOk, kLossy},
        FormatCase{"photo.png", "ffv1.mkv", "ffv1", kOk, kLossless},
        FormatCase{"photo.png", "out.mp4", "", kOk, kLossy}, FormatCase{"photo.png", "out.y4m", "", kOk, kLossless},
        FormatCase{"photo.png", "utvideo.mkv", "utvideo", kOk, kLossless},
        FormatCase{"photo.png", "huffyuv.mkv", "huffyuv", kOk, kLossless},
        FormatCase{"photo.png", "ffvhuff.mkv", "ffvhuff", kOk, kLossless},
        // A picture with alpha: the host filters the colours, the alpha passes
        // by unchanged where the format holds it.
        FormatCase{"alpha.png", "out.png", "", kOk, kLossless},
        FormatCase{"alpha.png", "out.jpg", "", kNo, kLossy, "", kAlphaWhy},
        FormatCase{"alpha.png", "out.mp4", "", kNo, kLossy, "", kAlphaWhy},
        FormatCase{"alpha.png", "out.tif", "", kOk, kLossless}, FormatCase{"alpha.png", "out.bmp", "", kOk, kLossless},
        FormatCase{"alpha.png", "out.webp", "", kOk, kLossy},
        FormatCase{"alpha.png", "out.gif", "", kNo, kPalette, "", kAlphaWhy},
        FormatCase{"alpha.png", "out.mkv", "", kNo, kLossy, "", kAlphaWhy},
        FormatCase{"alpha.png", "ffv1.mkv", "ffv1", kOk, kLossless},
        FormatCase{"alpha.png", "prores.mov", "prores_ks", kOk, kLossy},
        // An MPEG transport stream with MPEG audio.
        FormatCase{"clip.ts", "out.ts", "", kOk, kLossy}, FormatCase{"clip.ts", "out.m2ts", "", kOk, kLossy},
        FormatCase{"clip.ts", "out.mkv", "", kOk, kLossy}, FormatCase{"clip.ts", "out.mp4", "", kOk, kLossy},
        FormatCase{"clip.ts", "out.mov", "", kOk, kLossy}, FormatCase{"clip.ts", "out.mpg", "", kOk, kLossy},
        FormatCase{"clip.ts", "out.vob", "", kOk, kLossy}, FormatCase{"clip.ts", "out.jpg", "", kOk, kLossy}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) {
        std::string name = std::string(param_info.param.input) + "_to_" + param_info.param.output;
        if (*param_info.param.codec) name += std::string("_") + param_info.param.codec;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
}  // namespace yc
