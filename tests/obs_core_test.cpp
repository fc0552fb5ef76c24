// The filter inside libobs's own video path: OBS's core started with
// software OpenGL (run under Xvfb), OBS's Media Source (obs-ffmpeg) playing
// a clip with our filter and, after it, a filter of the test's own that
// keeps a copy of every frame it is handed: each of those frames must be,
// byte for byte, a frame of ycfilter's result on the same clip.
#include <gtest/gtest.h>
#include <obs-module.h>
#include <obs-nix-platform.h>
#include <obs.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/scratch_dir.h"

// Last, as Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace {

namespace fs = std::filesystem;
using yc::testing::RunCommand;
using yc::testing::Slurp;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 45;

// The frames the last filter of the chain is handed, packed as I420.
struct Captured {
    std::mutex mutex;
    std::vector<std::string> frames;
    std::vector<std::string> formats;
};
Captured captured;

obs_source_frame* Capture(void*, obs_source_frame* frame) {
    std::string packed;
    if (frame->format == VIDEO_FORMAT_I420) {
        for (int plane = 0; plane < 3; ++plane) {
            const uint32_t width = plane == 0 ? frame->width : (frame->width + 1) / 2;
            const uint32_t height = plane == 0 ? frame->height : (frame->height + 1) / 2;
            for (uint32_t y = 0; y < height; ++y)
                packed.append(reinterpret_cast<const char*>(frame->data[plane] + y * frame->linesize[plane]), width);
        }
    }
    std::lock_guard lock(captured.mutex);
    captured.frames.push_back(std::move(packed));
    captured.formats.push_back(std::to_string(frame->format) + (frame->full_range ? " full" : " limited"));
    return frame;
}

obs_source_info CaptureFilterInfo() {
    obs_source_info info{};
    info.id = "yc_test_capture";
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    info.get_name = [](void*) { return "capture"; };
    info.create = [](obs_data_t*, obs_source_t*) -> void* { return &captured; };
    info.destroy = [](void*) {};
    info.filter_video = Capture;
    return info;
}

bool LoadModule(const std::string& binary, const std::string& data) {
    obs_module_t* module = nullptr;
    return obs_open_module(&module, binary.c_str(), data.c_str()) == MODULE_SUCCESS && obs_init_module(module);
}

TEST(ObsCore, MediaSourceFramesAreFilteredAsYcfilterFiltersThem) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X display: ctest runs this test under xvfb-run";
    const fs::path dir = yc::testing::FreshScratchDir("obs_core_");
    const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -nostdin -y";
    const fs::path clip = dir / "clip.mkv";
    auto run = [&](const std::string& command) {
        const auto result = RunCommand(command, dir);
        ASSERT_EQ(result.exit_code, 0) << command << "\n" << result.err;
    };
    run(ffmpeg + " -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
        ":rate=15,noise=alls=24:allf=t -frames:v " + std::to_string(kFrames) +
        " -pix_fmt yuv420p -color_range tv -colorspace bt709 -c:v ffv1 " + clip.string());
    run(std::string(YCFILTER_PATH) + " tessolve --quiet --set n-shift=8 --set strength=300 --lossless " +
        clip.string() + " " + (dir / "filtered.mkv").string());
    run(ffmpeg + " -i " + (dir / "filtered.mkv").string() + " -f rawvideo " + (dir / "filtered.raw").string());
    const std::string filtered = Slurp(dir / "filtered.raw");
    const size_t frame_size = kWidth * kHeight * 3 / 2;
    ASSERT_EQ(filtered.size(), frame_size * kFrames);
    std::set<std::string> expected;
    for (int i = 0; i < kFrames; ++i) expected.insert(filtered.substr(frame_size * i, frame_size));

    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    ASSERT_TRUE(obs_startup("en-US", (dir / "config").c_str(), nullptr));
    obs_video_info video{};
    video.graphics_module = "libobs-opengl";
    video.fps_num = 30;
    video.fps_den = 1;
    video.base_width = video.output_width = kWidth;
    video.base_height = video.output_height = kHeight;
    video.output_format = VIDEO_FORMAT_I444;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_FULL;
    video.gpu_conversion = true;
    video.scale_type = OBS_SCALE_BICUBIC;
    ASSERT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);
    obs_audio_info audio{48000, SPEAKERS_STEREO};
    ASSERT_TRUE(obs_reset_audio(&audio));
    ASSERT_TRUE(LoadModule(OBS_PLUGIN_DIR "/obs-ffmpeg.so", OBS_DATA_DIR "/obs-ffmpeg"));
    ASSERT_TRUE(LoadModule(YC_OBS_MODULE, YC_OBS_DATA));
    const obs_source_info capture_info = CaptureFilterInfo();
    obs_register_source(&capture_info);

    obs_data_t* clip_settings = obs_data_create();
    obs_data_set_string(clip_settings, "local_file", clip.c_str());
    obs_data_set_bool(clip_settings, "is_local_file", true);
    obs_data_set_bool(clip_settings, "looping", false);
    obs_data_set_bool(clip_settings, "hw_decode", false);
    obs_source_t* source = obs_source_create("ffmpeg_source", "clip", clip_settings, nullptr);
    obs_data_release(clip_settings);
    ASSERT_NE(source, nullptr);
    obs_data_t* filter_settings = obs_data_create();
    obs_data_set_int(filter_settings, "n-shift", 8);
    obs_data_set_int(filter_settings, "strength", 300);
    obs_source_t* filter = obs_source_create("ycfilter_tessolve", "denoise", filter_settings, nullptr);
    obs_data_release(filter_settings);
    ASSERT_NE(filter, nullptr);
    obs_source_t* capture = obs_source_create("yc_test_capture", "capture", nullptr, nullptr);
    // Filters added later run later on an async source's frames.
    obs_source_filter_add(source, filter);
    obs_source_filter_add(source, capture);
    obs_set_output_source(0, source);

    // The clip lasts three seconds; OBS draws (and so filters) the frame due
    // at each of its ticks until the clip ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (obs_source_media_get_state(source) != OBS_MEDIA_STATE_ENDED && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool ended = obs_source_media_get_state(source) == OBS_MEDIA_STATE_ENDED;
    obs_set_output_source(0, nullptr);
    obs_source_filter_remove(source, capture);
    obs_source_filter_remove(source, filter);
    obs_source_release(capture);
    obs_source_release(filter);
    obs_source_release(source);
    obs_shutdown();
    XCloseDisplay(display);

    EXPECT_TRUE(ended) << "the clip did not play to its end within 30 s";
    std::lock_guard lock(captured.mutex);
    std::set<std::string> distinct;
    for (size_t i = 0; i < captured.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " handed over as format " + captured.formats[i]);
        ASSERT_EQ(captured.frames[i].size(), frame_size);
        EXPECT_TRUE(expected.count(captured.frames[i]) == 1) << "not one of ycfilter's frames";
        distinct.insert(captured.frames[i]);
    }
    // OBS draws at 30 ticks a second and the clip has 15 frames a second, so
    // it shows each; allow for a few it passes over while starting.
    EXPECT_GE(distinct.size(), static_cast<size_t>(kFrames - 10));
}

}  // namespace
