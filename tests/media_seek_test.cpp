// --frames A:B by seeking against decoding from the start: the same
// pictures, timestamps, copied sound and subtitle packets and chapters, for
// the common codecs and containers and for A at 0, at a keyframe, just
// after one, just before one and near the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/media/input/media_source.h"
#include "tools/media/input/seek_plan.h"

namespace yc {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 100;  // 4 s at 25 frames per second
constexpr int kGop = 12;      // keyframes at 0, 12, 24, ...

struct Recipe {
    const char* name;
    const char* extension;
    const char* codecs;      // ffmpeg's options for the video and sound codecs
    bool indexed;            // the container indexes every frame: --frames may seek
    bool subtitles = false;  // a subtitle every half second too
};

const Recipe kRecipes[] = {
    {"h264_mp4", "mp4", "-c:v libx264 -bf 2 -sc_threshold 0 -c:a aac", true},
    {"h264_mkv", "mkv", "-c:v libx264 -bf 2 -sc_threshold 0 -c:a aac -c:s srt", false, true},
    {"h264_ts", "ts", "-c:v libx264 -bf 2 -sc_threshold 0 -c:a aac", false},
    {"mpeg4_avi", "avi", "-c:v mpeg4 -q:v 4 -c:a pcm_s16le", true},
    {"vp9_webm", "webm", "-c:v libvpx-vp9 -deadline realtime -c:a libopus", false},
    {"prores_mov", "mov", "-c:v prores_ks -c:a pcm_s16le", true},
    {"ffv1_mkv", "mkv", "-c:v ffv1 -c:a flac -c:s ass", false, true},
};

// One directory per test process: ctest runs the cases as processes side by
// side, and each must read the very clip it made.
fs::path Scratch() { return fs::path(TEST_SCRATCH_DIR) / ("seek-" + std::to_string(getpid())); }

class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override { fs::remove_all(Scratch()); }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

fs::path Clip(const Recipe& recipe) { return Scratch() / (std::string(recipe.name) + "." + recipe.extension); }

// Made once: a moving test picture, a tone, and chapters every second.
void MakeClip(const Recipe& recipe) {
    const fs::path path = Clip(recipe);
    if (fs::exists(path)) return;
    fs::create_directories(Scratch());
    const fs::path chapters = Scratch() / "chapters.txt";
    {
        std::ofstream out(chapters);
        out << ";FFMETADATA1\n";
        for (int i = 0; i < 4; ++i)
            out << "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" << i * 1000 << "\nEND=" << (i + 1) * 1000 << "\ntitle=part "
                << i << "\n";
    }
    const fs::path subtitles = Scratch() / "subtitles.srt";
    {
        std::ofstream out(subtitles);
        for (int i = 0; i < 8; ++i)
            out << i + 1 << "\n00:00:0" << i / 2 << "," << (i % 2) * 500 << " --> 00:00:0" << i / 2 << ","
                << (i % 2) * 500 + 400 << "\nline " << i << "\n\n";
    }
    const std::string command = std::string(FFMPEG_PATH) +
                                " -v error -y -f lavfi -i testsrc2=size=96x64:rate=25:duration=4 -f lavfi -i "
                                "sine=frequency=440:sample_rate=48000:duration=4.5 -i " +
                                chapters.string() + " -i " + subtitles.string() + " -map 0:v -map 1:a " +
                                (recipe.subtitles ? "-map 3:s " : "") + "-map_chapters 2 -g " + std::to_string(kGop) +
                                " -pix_fmt yuv420p " + recipe.codecs + " " + path.string() + ".part." +
                                recipe.extension;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::rename(path.string() + ".part." + recipe.extension, path);
}

// Everything a source delivers, in order, as comparable values.
struct Delivered {
    std::vector<int64_t> frame_pts;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<int64_t>> packets;  // stream, pts, dts, duration, size
    std::vector<std::vector<uint8_t>> packet_bytes;
    std::vector<std::vector<int64_t>> chapters;  // start, end
    std::vector<int> order;                      // per item: -1 for a picture, else the packet's stream
    bool seeked = false;
};

Delivered Drain(const fs::path& path, FrameRange range, bool seek, TimeSpan span = {}) {
    MediaSource source(path.string(), range, 0, false, std::nullopt, seek, {}, span);
    Delivered out;
    out.seeked = source.seeked();
    for (const Chapter& chapter : source.info().chapters) out.chapters.push_back({chapter.start, chapter.end});
    StreamItem item;
    while (source.Next(item)) {
        if (item.frame) {
            const AVFrame& frame = *item.frame->decoded;
            const int size =
                av_image_get_buffer_size(static_cast<AVPixelFormat>(frame.format), frame.width, frame.height, 1);
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            av_image_copy_to_buffer(bytes.data(), size, frame.data, frame.linesize,
                                    static_cast<AVPixelFormat>(frame.format), frame.width, frame.height, 1);
            out.frame_pts.push_back(item.frame->pts);
            out.pictures.push_back(std::move(bytes));
            out.order.push_back(-1);
        } else {
            const AVPacket& packet = *item.packet;
            out.packets.push_back({packet.stream_index, packet.pts, packet.dts, packet.duration, packet.size});
            out.packet_bytes.emplace_back(packet.data, packet.data + packet.size);
            out.order.push_back(packet.stream_index);
        }
        item = StreamItem();
    }
    return out;
}

struct SeekCase {
    int first;
    int end;  // 0: to the end
    bool expect_seek;
};

const SeekCase kCases[] = {
    {0, 10, false},                      // from the start: nothing to seek
    {3 * kGop, 3 * kGop + 6, true},      // at a keyframe
    {3 * kGop + 1, 3 * kGop + 9, true},  // just after a keyframe
    {5 * kGop - 1, 5 * kGop + 2, true},  // the last picture before a keyframe
    {kFrames - 3, 0, true},              // near the end, to the end
};

class SeekingMatchesDecodingFromTheStart : public ::testing::TestWithParam<std::tuple<Recipe, SeekCase>> {};

TEST_P(SeekingMatchesDecodingFromTheStart, SamePicturesPacketsAndChapters) {
    const auto& [recipe, c] = GetParam();
    MakeClip(recipe);
    if (::testing::Test::HasFatalFailure()) return;
    FrameRange range{c.first, c.end > 0 ? std::optional<int64_t>(c.end) : std::nullopt};
    const Delivered reference = Drain(Clip(recipe), range, false);
    const Delivered seeking = Drain(Clip(recipe), range, true);
    const size_t expected_frames = static_cast<size_t>((c.end > 0 ? c.end : kFrames) - c.first);
    ASSERT_EQ(reference.frame_pts.size(), expected_frames);
    EXPECT_FALSE(reference.seeked);
    const bool expect_seek = c.expect_seek && recipe.indexed;
    EXPECT_EQ(seeking.seeked, expect_seek) << "seeking was expected to be " << (expect_seek ? "used" : "skipped");
    EXPECT_EQ(seeking.frame_pts, reference.frame_pts);
    EXPECT_TRUE(seeking.pictures == reference.pictures) << "the decoded pictures differ";
    EXPECT_FALSE(reference.packets.empty()) << "the sound was not kept";
    // Frames 36 to 41 (1.44 s to 1.68 s) hold the subtitle shown at 1.5 s.
    if (recipe.subtitles && c.first == 3 * kGop) {
        EXPECT_NE(std::count(reference.order.begin(), reference.order.end(), 1), 0) << "the subtitle was not kept";
    }
    EXPECT_EQ(seeking.packets, reference.packets);
    EXPECT_TRUE(seeking.packet_bytes == reference.packet_bytes) << "the copied packets' bytes differ";
    EXPECT_EQ(seeking.order, reference.order);
    EXPECT_EQ(seeking.chapters, reference.chapters);
}

INSTANTIATE_TEST_SUITE_P(Codecs, SeekingMatchesDecodingFromTheStart,
                         ::testing::Combine(::testing::ValuesIn(kRecipes), ::testing::ValuesIn(kCases)),
                         [](const auto& param_info) {
                             const Recipe& recipe = std::get<0>(param_info.param);
                             const SeekCase& c = std::get<1>(param_info.param);
                             return std::string(recipe.name) + "_from_" + std::to_string(c.first);
                         });

// Recordings whose timing looks regular but where a picture is missing (or
// lasts longer) before the first one chosen: seeking by time would land on a
// neighbour of the picture asked for. Only where the container accounts for
// every frame may --frames jump; elsewhere it decodes from the start.
struct IrregularClip {
    const char* name;
    const char* extension;
    const char* video;   // the video filter that shapes the timing
    const char* codecs;  // video and sound codecs
    bool expect_seek;
};

constexpr const char* kDropPicture100 = "select='not(eq(n\\,100))'";
constexpr const char* kSlowStretch = "setpts='(N+min(N\\,100)-min(N\\,50))/25/TB'";  // 50..99 at half rate
constexpr const char* kRegular = "null";
constexpr const char* kH264 = "-c:v libx264 -g 25 -c:a aac";

const IrregularClip kIrregularClips[] = {
    {"mkv_dropped", "mkv", kDropPicture100, kH264, false},
    {"webm_dropped", "webm", kDropPicture100, "-c:v libvpx-vp9 -deadline realtime -g 25 -c:a libopus", false},
    {"nut_dropped", "nut", kDropPicture100, kH264, false},
    {"ts_dropped", "ts", kDropPicture100, kH264, false},
    {"mp4_dropped", "mp4", kDropPicture100, kH264, false},
    {"avi_dropped", "avi", kDropPicture100, "-c:v mpeg4 -g 25 -c:a pcm_s16le", false},
    {"mkv_stretched", "mkv", kSlowStretch, kH264, false},
    {"mp4_stretched", "mp4", kSlowStretch, kH264, false},
    // Where the numbering is known, the jump stays.
    {"mp4_regular", "mp4", kRegular, kH264, true},
    {"y4m_regular", "y4m", kRegular, "-an -c:v wrapped_avframe", true},
};

void MakeIrregularClip(const IrregularClip& clip, const fs::path& path) {
    const std::string command = std::string(FFMPEG_PATH) +
                                " -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine -t 11 -vf \"" +
                                clip.video + "\" -fps_mode passthrough -pix_fmt yuv420p " + clip.codecs + " " +
                                path.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class SeekingWithMissingPictures : public ::testing::TestWithParam<IrregularClip> {};

TEST_P(SeekingWithMissingPictures, DeliversThePicturesAskedFor) {
    const IrregularClip& clip = GetParam();
    fs::create_directories(Scratch());
    const fs::path path = Scratch() / (std::string(clip.name) + "." + clip.extension);
    MakeIrregularClip(clip, path);
    if (::testing::Test::HasFatalFailure()) return;
    const FrameRange range{200, 203};
    const Delivered reference = Drain(path, range, false);
    const Delivered seeking = Drain(path, range, true);
    ASSERT_EQ(reference.pictures.size(), 3u);
    EXPECT_EQ(seeking.seeked, clip.expect_seek);
    EXPECT_TRUE(seeking.pictures == reference.pictures) << "seeking delivered other pictures than frames 200 to 202";
    EXPECT_EQ(seeking.frame_pts, reference.frame_pts);
    EXPECT_EQ(seeking.packets, reference.packets);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SeekingWithMissingPictures, ::testing::ValuesIn(kIrregularClips),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Choosing by time (--start, --duration): a seek to the keyframe before the
// start on every seekable file, whatever its frame numbering, and the same
// pictures and sound as decoding from the start and cutting by timestamp.
struct TimedCut {
    const char* name;
    IrregularClip clip;
    TimeSpan span;    // microseconds, from the input's start (its earliest stream)
    size_t pictures;  // how many are chosen
};

const TimedCut kTimedCuts[] = {
    {"mkv_dropped_at_a_picture", kIrregularClips[0], {8'000'000, 200'000}, 5},
    {"mkv_dropped_between_pictures", kIrregularClips[0], {8'010'000, 200'000}, 5},
    {"webm_dropped", kIrregularClips[1], {6'000'000, 400'000}, 10},
    {"ts_dropped_from_its_own_start", kIrregularClips[3], {8'000'000, 120'000}, 3},
    {"mp4_stretched", kIrregularClips[7], {9'000'000, 80'000}, 2},
    {"mkv_to_the_end", kIrregularClips[0], {10'510'000, std::nullopt}, 12},
    {"y4m_without_sound", kIrregularClips[9], {4'000'000, 80'000}, 2},
};

class CuttingByTime : public ::testing::TestWithParam<TimedCut> {};

TEST_P(CuttingByTime, SeeksAndKeepsThePicturesFromTheStartOn) {
    const TimedCut& cut = GetParam();
    fs::create_directories(Scratch());
    const fs::path path = Scratch() / (std::string(cut.name) + "." + cut.clip.extension);
    MakeIrregularClip(cut.clip, path);
    if (::testing::Test::HasFatalFailure()) return;
    const Delivered reference = Drain(path, {}, false, cut.span);
    const Delivered seeking = Drain(path, {}, true, cut.span);
    EXPECT_TRUE(seeking.seeked) << "a seekable file is sought by time";
    ASSERT_EQ(reference.pictures.size(), cut.pictures);
    EXPECT_TRUE(seeking.pictures == reference.pictures) << "seeking delivered other pictures";
    EXPECT_EQ(seeking.frame_pts, reference.frame_pts);
    EXPECT_EQ(seeking.packets, reference.packets);
    // Every sound packet lies within the span, shifted to the output's start.
    MediaSource probe(path.string(), {}, 0, false, std::nullopt, true, {}, cut.span);
    const AVRational video_base = probe.info().time_base;
    // The output starts at TIME: its first picture is the first at or after
    // it, less than a frame (40 ms) later.
    ASSERT_FALSE(seeking.frame_pts.empty());
    const int64_t first_picture = av_rescale_q(seeking.frame_pts.front(), video_base, kMicroseconds);
    EXPECT_GE(first_picture, 0);
    EXPECT_LT(first_picture, 40'000);
    if (std::string(cut.clip.extension) == "y4m") return;
    ASSERT_FALSE(probe.info().copied.empty());
    const AVRational sound_base = probe.info().copied[0].time_base;
    ASSERT_FALSE(seeking.packets.empty()) << "the sound was not kept";
    for (const std::vector<int64_t>& packet : seeking.packets) {
        const int64_t time = av_rescale_q(packet[1], sound_base, kMicroseconds);
        EXPECT_GE(time, 0);
        if (cut.span.duration) {
            EXPECT_LT(time, *cut.span.duration);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CuttingByTime, ::testing::ValuesIn(kTimedCuts),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The plan itself: what it refuses and the target it computes.
TEST(SeekPlan, TargetIsFirstTimestampPlusWholeFrames) {
    AVFormatContext* format = nullptr;
    MakeClip(kRecipes[0]);
    ASSERT_EQ(avformat_open_input(&format, Clip(kRecipes[0]).string().c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    const AVStream& stream = *format->streams[video];
    const std::optional<SeekPlan> plan = PlanSeek(*format, stream, 1024, 10);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->step, av_rescale_q(1, AVRational{1, 25}, stream.time_base));
    EXPECT_EQ(plan->target, 1024 + 10 * plan->step);
    std::string why;
    EXPECT_FALSE(PlanSeek(*format, stream, 1024, 0, &why).has_value());
    EXPECT_FALSE(PlanSeek(*format, stream, AV_NOPTS_VALUE, 10, &why).has_value());
    EXPECT_EQ(why, "the first picture has no timestamp");
    avformat_close_input(&format);
}

struct LandingCase {
    const char* name;
    std::vector<std::pair<int64_t, bool>> pictures;  // pts, keyframe
    LandingCheck::Verdict last;
};

// Step 10, first picture at 5, target picture 4 at 45.
const LandingCase kLandings[] = {
    {"keyframe_then_grid", {{25, true}, {35, false}, {45, false}}, LandingCheck::Verdict::Reached},
    {"landing_on_target", {{45, true}}, LandingCheck::Verdict::Reached},
    {"landing_after_target", {{55, true}}, LandingCheck::Verdict::TooLate},
    {"no_keyframe_first", {{25, false}}, LandingCheck::Verdict::TooLate},
    {"off_the_grid", {{26, true}}, LandingCheck::Verdict::Broken},
    {"gap", {{25, true}, {45, false}}, LandingCheck::Verdict::Broken},
    {"before_the_first", {{-5, true}}, LandingCheck::Verdict::Broken},
    {"no_timestamp", {{AV_NOPTS_VALUE, true}}, LandingCheck::Verdict::Broken},
};

class LandingChecks : public ::testing::TestWithParam<LandingCase> {};

TEST_P(LandingChecks, Verdict) {
    LandingCheck check(SeekPlan{10, 45}, 5);
    const LandingCase& c = GetParam();
    LandingCheck::Verdict verdict = LandingCheck::Verdict::Before;
    for (size_t i = 0; i < c.pictures.size(); ++i) {
        verdict = check.Picture(c.pictures[i].first, c.pictures[i].second);
        if (i + 1 < c.pictures.size()) {
            ASSERT_EQ(verdict, LandingCheck::Verdict::Before) << i;
        }
    }
    EXPECT_EQ(verdict, c.last);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LandingChecks, ::testing::ValuesIn(kLandings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace yc
