// The OBS filters as OBS drives an async video filter: frames of each pixel
// format OBS hands over (planes with their own line sizes, the drawing
// matrix of their colour space and their range) go through the registered
// callbacks and must come out as ycfilter makes them from the same frames,
// byte for byte; the properties' preset list and radio check boxes; "auto"
// against ycfilter's --preset auto.
#include <gtest/gtest.h>
#include <media-io/video-io.h>
#include <obs.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "obs/live_filter.h"
#include "obs/source_types.h"
#include "tests/support/command.h"
#include "tests/support/scratch_dir.h"
#include "tools/filter_presets.h"
#include "tools/media/ffmpeg/ffmpeg.h"

namespace {

namespace fs = std::filesystem;
using yc::testing::RunCommand;
using yc::testing::Slurp;

// Finds the registered OBS type whose id is "ycfilter_" followed by the filter's name, e.g.
// "tessolve" matches "ycfilter_tessolve". A name with no such type throws, which gtest reports as
// a failure of the running test.
const obs_source_info& TypeOf(const std::string& filter) {
    for (const obs_source_info& info : yc::obs_filter::FilterSourceTypes())
        if (info.id == "ycfilter_" + filter) return info;
    throw std::runtime_error("no OBS filter type for " + filter);
}

// Gives obs_data_t a unique_ptr owner, so the reference that obs_data_create hands out is released
// on every way out of a test, including a failed ASSERT.
struct DataDeleter {
    void operator()(obs_data_t* data) const { obs_data_release(data); }
};
using Settings = std::unique_ptr<obs_data_t, DataDeleter>;

// Builds settings the way OBS does before it creates a source: an empty data object filled by the
// type's get_defaults2 with its own type_data. Callers then overwrite only the keys a case names.
Settings DefaultSettings(const obs_source_info& info) {
    Settings settings(obs_data_create());
    info.get_defaults2(info.type_data, settings.get());
    return settings;
}

// One filter instance made through the registered callbacks.
class FilterInstance {
public:
    // Calls the type's create with a null source, so the instance works without a live
    // obs_source_t. A null result throws; the constructor then never completes, so the destructor
    // never calls destroy on a null pointer.
    FilterInstance(const obs_source_info& info, obs_data_t* settings) : info_(info) {
        data_ = info.create(settings, nullptr);
        if (data_ == nullptr) throw std::runtime_error("the filter was not created");
    }
    // destroy pairs with the create above, and copying is deleted so each instance is destroyed
    // exactly once.
    ~FilterInstance() { info_.destroy(data_); }
    FilterInstance(const FilterInstance&) = delete;
    FilterInstance& operator=(const FilterInstance&) = delete;
    // Hands the frame to filter_video. For an async video filter the result is the frame to pass
    // on, and the format test requires it to be the same pointer it was given.
    obs_source_frame* Filter(obs_source_frame* frame) { return info_.filter_video(data_, frame); }
    // Forwards new settings to the instance's update callback, as OBS does when the dialog changes
    // a value.
    void Update(obs_data_t* settings) { info_.update(data_, settings); }

private:
    // Held by reference, so the obs_source_info passed in must outlive the instance.
    const obs_source_info& info_;
    void* data_;
};

// A frame in OBS's layout: each plane with a line size of its own, wider
// than its samples, as sources hand them over.
struct OwnedFrame {
    // Owns the bytes that frame.data points into. Moving an OwnedFrame moves the inner vectors
    // without moving their buffers, so the pointers stay valid after Unpack returns it.
    std::vector<std::vector<uint8_t>> planes;
    // Value-initialised, so the data and linesize slots of planes the format lacks stay null and
    // zero.
    obs_source_frame frame{};
};

// One plane as FFmpeg's rawvideo stores it: the bytes of samples in one line, with no padding, and
// the number of lines.
struct PlaneLayout {
    int bytes_per_line;
    int lines;
};

// Takes each plane's line width from FFmpeg's unaligned line sizes for the format and width, and
// the chroma height from the descriptor, rounded up. For yuv420p at 70x40 this gives 70 bytes by
// 40 lines, then 35 by 20 twice; for yuv422p at 50x31 the chroma planes keep all 31 lines.
std::vector<PlaneLayout> LayoutOf(AVPixelFormat format, int width, int height) {
    int linesizes[4] = {};
    if (av_image_fill_linesizes(linesizes, format, width) < 0) throw std::runtime_error("bad format");
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    std::vector<PlaneLayout> layout;
    // Stops at the first plane with no line size. Packed formats such as YUY2, RGBA or BGR24
    // therefore give one plane, NV12 two, I420 three and the alpha formats four.
    for (int plane = 0; plane < 4 && linesizes[plane] > 0; ++plane) {
        // Only planes 1 and 2 of a non-RGB format are subsampled vertically; plane 0 and an alpha
        // plane 3 keep the full height.
        const bool chroma = (plane == 1 || plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        layout.push_back({linesizes[plane], chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height});
    }
    return layout;
}

// Sums bytes_per_line times lines over the planes, which is one frame's size in the raw files
// FFmpeg writes. For example, yuv420p at 70x40 is 2800 + 700 + 700 = 4200 bytes.
size_t PackedSize(const std::vector<PlaneLayout>& layout) {
    size_t size = 0;
    for (const PlaneLayout& plane : layout) size += static_cast<size_t>(plane.bytes_per_line) * plane.lines;
    return size;
}

// Spreads one packed frame into separate planes. Each line size is bytes_per_line plus 40 plus 8
// per plane index, e.g. 35 + 48 = 83 for plane 1 of yuv420p at width 70. The padding is filled
// with 0xA5, so a filter that steps lines by the sample width instead of frame.linesize lands on
// the wrong bytes, and the packed result no longer matches.
OwnedFrame Unpack(const uint8_t* packed, const std::vector<PlaneLayout>& layout, video_format format, int width,
                  int height, video_colorspace space, bool full_range, uint64_t timestamp) {
    OwnedFrame owned;
    for (size_t p = 0; p < layout.size(); ++p) {
        // The extra width grows with the plane index, so no two planes share a line size, and a
        // filter that took one plane's line size for another would show up.
        const int linesize = layout[p].bytes_per_line + 40 + 8 * static_cast<int>(p);
        std::vector<uint8_t> plane(static_cast<size_t>(linesize) * layout[p].lines, 0xA5);
        for (int y = 0; y < layout[p].lines; ++y) {
            std::memcpy(plane.data() + static_cast<size_t>(y) * linesize, packed, layout[p].bytes_per_line);
            // The packed source has no padding, so it advances by exactly the samples of one line.
            packed += layout[p].bytes_per_line;
        }
        owned.planes.push_back(std::move(plane));
        owned.frame.linesize[p] = static_cast<uint32_t>(linesize);
    }
    // Pointers are taken once every plane has been pushed, each into the buffer that plane owns.
    for (size_t p = 0; p < owned.planes.size(); ++p) owned.frame.data[p] = owned.planes[p].data();
    owned.frame.width = static_cast<uint32_t>(width);
    owned.frame.height = static_cast<uint32_t>(height);
    owned.frame.format = format;
    owned.frame.full_range = full_range;
    // The timestamp goes through unchanged; the auto preset test feeds OBS-style clock values
    // here.
    owned.frame.timestamp = timestamp;
    // Lets libobs fill the colour matrix and the range minimum and maximum for the colour space,
    // range and format, as a source hands them to a filter. The FFmpeg tag of each case names the
    // same matrix, so ycfilter and the OBS filter convert with the same coefficients.
    video_format_get_parameters_for_format(space, full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, format,
                                           owned.frame.color_matrix, owned.frame.color_range_min,
                                           owned.frame.color_range_max);
    return owned;
}

// The frame's samples packed again.
std::string Pack(const OwnedFrame& owned, const std::vector<PlaneLayout>& layout) {
    // Reads back bytes_per_line from each line, starting at y times the frame's line size, and
    // skips the padding. The result has the raw file's layout and compares byte for byte with a
    // slice of it.
    std::string packed;
    for (size_t p = 0; p < layout.size(); ++p) {
        const size_t linesize = owned.frame.linesize[p];
        for (int y = 0; y < layout[p].lines; ++y)
            packed.append(reinterpret_cast<const char*>(owned.planes[p].data() + y * linesize),
                          layout[p].bytes_per_line);
    }
    return packed;
}

// A control value by its alias, the key used both in OBS settings and in ycfilter's --set option;
// check boxes take 0 or 1.
struct Setting {
    const char* alias;
    int value;
};

struct FormatCase {
    const char* name;
    // The OBS pixel format and the FFmpeg one must describe the same byte layout, since frames are
    // laid out with av_format and handed over as obs_format.
    video_format obs_format;
    AVPixelFormat av_format;
    // The FFmpeg format name for the raw files, used in -vf format=; it names the same format as
    // av_format.
    const char* ffmpeg_format;
    // The format the clip is stored in, losslessly with its colour tags
    // (FFV1 in Matroska), for ycfilter to read and write; FFmpeg rearranges
    // its samples into the OBS layout without changing one.
    const char* stored_format;
    // The OBS colour space whose matrix libobs writes into the frame.
    video_colorspace space;
    const char* ffmpeg_space;  // the tag ycfilter reads for the same matrix
    // Selects both the FFmpeg range tag, pc or tv, and the frame's full_range flag with the
    // matching range values.
    bool full_range;
    // Several cases use odd sizes, so rounding up of chroma and odd line lengths are covered.
    int width;
    int height;
    // The ycfilter subcommand, also the suffix of the OBS type id that TypeOf looks up.
    const char* filter;
    std::vector<Setting> settings;
};

// gtest prints a case this way when a parameterised test fails.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name << " through " << c.filter; }

// Turns each setting into one ycfilter option, e.g. {{"n-shift", 16}, {"mode", 1}} gives " --set
// n-shift=16 --set mode=1". An empty list gives an empty string, and ycfilter runs with its
// defaults.
std::string SetOptions(const std::vector<Setting>& settings) {
    std::string options;
    for (const Setting& setting : settings)
        options += std::string(" --set ") + setting.alias + "=" + std::to_string(setting.value);
    return options;
}

// Writes each setting under its alias with the type of the filter's property, so {"fht", 0} is
// stored as false and {"threshold", 1500} as an integer. An alias the properties lack fails the
// assertion.
void ApplySettings(obs_data_t* data, const std::vector<Setting>& settings, const obs_source_info& info) {
    // Check boxes are the controls the tables give 0 or 1 to by alias.
    obs_properties_t* properties = info.get_properties2(nullptr, info.type_data);
    for (const Setting& setting : settings) {
        obs_property_t* property = obs_properties_get(properties, setting.alias);
        ASSERT_NE(property, nullptr) << setting.alias;
        if (obs_property_get_type(property) == OBS_PROPERTY_BOOL)
            obs_data_set_bool(data, setting.alias, setting.value != 0);
        else
            obs_data_set_int(data, setting.alias, setting.value);
    }
    obs_properties_destroy(properties);
}

// Runs the format test once for each FormatCase below.
class FrameFormats : public ::testing::TestWithParam<FormatCase> {};

// Every clip has this many frames, and each raw file is checked to hold exactly that many.
constexpr int kFrames = 3;

TEST_P(FrameFormats, FilteredInPlaceAsYcfilterFiltersTheSameFrames) {
    const FormatCase& c = GetParam();
    // A fresh scratch directory per case keeps one case's intermediate files apart from another's.
    const fs::path dir = yc::testing::FreshScratchDir("obs_");
    // testsrc2 makes even sizes only: odd ones are cut from the next even size.
    const std::string size = std::to_string(c.width + c.width % 2) + "x" + std::to_string(c.height + c.height % 2) +
                             ":rate=10,format=rgb24,crop=" + std::to_string(c.width) + ":" + std::to_string(c.height) +
                             ":0:0";
    // Gives ycfilter the range, and the matrix where the case names one; the RGB and gray cases
    // carry only the range tag.
    const std::string tags = std::string(" -color_range ") + (c.full_range ? "pc" : "tv") +
                             (c.ffmpeg_space[0] ? std::string(" -colorspace ") + c.ffmpeg_space : "");
    // -nostdin keeps FFmpeg from reading the terminal, and -y lets it overwrite files a rerun
    // leaves behind.
    const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -nostdin -y";
    const fs::path in = dir / "in.mkv";
    const fs::path out = dir / "out.mkv";
    const fs::path in_raw = dir / "in.raw";
    const fs::path out_raw = dir / "out.raw";

    // Runs a command in the scratch directory and fails with the command and its error output on a
    // nonzero exit.
    auto run = [&](const std::string& command) {
        const auto result = RunCommand(command, dir);
        ASSERT_EQ(result.exit_code, 0) << command << "\n" << result.err;
    };
    // Makes the source clip. For 45x33 the size reads 46x34:rate=10,format=rgb24,crop=45:33:0:0.
    // Temporal noise of strength 24 then makes every frame different, and the frames are stored
    // losslessly in stored_format with the colour tags.
    run(ffmpeg + " -f lavfi -i testsrc2=size=" + size + ",noise=alls=24:allf=t -frames:v " + std::to_string(kFrames) +
        " -pix_fmt " + c.stored_format + tags + " -c:v ffv1 " + in.string());
    // Full-range YCbCr is rearranged as full range: FFmpeg would otherwise
    // squeeze it into the limited range on the way.
    const std::string to_obs_layout = std::string(" -vf ") +
                                      (c.full_range && c.ffmpeg_space[0] ? "scale=in_range=full:out_range=full," : "") +
                                      "format=" + c.ffmpeg_format + " -f rawvideo ";
    // The source frames in the layout OBS hands over, which the OBS filter receives.
    run(ffmpeg + " -i " + in.string() + to_obs_layout + in_raw.string());
    // ycfilter filters the same clip with the case's settings, three threads and lossless output.
    // The next command lays its result out the same way, giving the bytes the OBS filter must
    // produce.
    run(std::string(YCFILTER_PATH) + " " + c.filter + " --quiet --threads 3" + SetOptions(c.settings) + " --lossless " +
        in.string() + " " + out.string());
    run(ffmpeg + " -i " + out.string() + to_obs_layout + out_raw.string());

    const std::vector<PlaneLayout> layout = LayoutOf(c.av_format, c.width, c.height);
    const size_t frame_size = PackedSize(layout);
    const std::string source = Slurp(in_raw);
    const std::string expected = Slurp(out_raw);
    // A size mismatch means LayoutOf disagrees with FFmpeg's raw layout for the format, so the
    // test stops before any frame is compared.
    ASSERT_EQ(source.size(), frame_size * kFrames);
    ASSERT_EQ(expected.size(), frame_size * kFrames);

    // The OBS side gets the type's defaults with the case's settings on top, as ycfilter got its
    // defaults plus the --set options.
    const obs_source_info& info = TypeOf(c.filter);
    Settings settings = DefaultSettings(info);
    ApplySettings(settings.get(), c.settings, info);
    FilterInstance filter(info, settings.get());
    int changed_frames = 0;
    for (int i = 0; i < kFrames; ++i) {
        const auto* packed = reinterpret_cast<const uint8_t*>(source.data()) + frame_size * i;
        // Timestamps step by 100 ms, one frame at the clip's 10 frames per second.
        OwnedFrame owned = Unpack(packed, layout, c.obs_format, c.width, c.height, c.space, c.full_range,
                                  static_cast<uint64_t>(i) * 100'000'000);
        ASSERT_EQ(filter.Filter(&owned.frame), &owned.frame) << "an async filter hands back the frame it got";
        const std::string filtered = Pack(owned, layout);
        // Comparing inside EXPECT_TRUE keeps gtest from printing two whole frames on a mismatch.
        EXPECT_TRUE(filtered == expected.substr(frame_size * i, frame_size))
            << "frame " << i << " differs from ycfilter's";
        // Counts the frames the filter changed, so the final check can rule out a match in which
        // neither side did anything.
        changed_frames += filtered != source.substr(frame_size * i, frame_size) ? 1 : 0;
    }
    EXPECT_EQ(changed_frames, kFrames) << "the filter left frames unchanged";
}

// tessolve settings by alias; fht 0 with dct 1 keeps exactly one of the pair of check boxes on.
const std::vector<Setting> kModerate = {{"n-shift", 16}, {"threshold", 1500}, {"strength", 400},
                                        {"mode", 1},     {"fht", 0},          {"dct", 1}};
// No settings: velmar runs with its defaults on both sides.
const std::vector<Setting> kVelmar = {};

// One case for each OBS pixel format covered. stored_format differs from the OBS layout where that
// layout is interleaved or packed, e.g. NV12 and YUY2 are stored planar and RGBA as bgra. Each
// case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Obs, FrameFormats,
    ::testing::Values(FormatCase{"nv12_709_limited", VIDEO_FORMAT_NV12, AV_PIX_FMT_NV12, "nv12", "yuv420p",
                                 VIDEO_CS_709, "bt709", false, 96, 54, "tessolve", kModerate},
                      FormatCase{"nv12_601_full_velmar", VIDEO_FORMAT_NV12, AV_PIX_FMT_NV12, "nv12", "yuv420p",
                                 VIDEO_CS_601, "smpte170m", true, 64, 48, "velmar", kVelmar},
                      FormatCase{"i420_601_limited",
                                 VIDEO_FORMAT_I420,
                                 AV_PIX_FMT_YUV420P,
                                 "yuv420p",
                                 "yuv420p",
                                 VIDEO_CS_601,
                                 "smpte170m",
                                 false,
                                 70,
                                 40,
                                 "tessolve",
                                 {}},
                      FormatCase{"i420_2100_velmar",
                                 VIDEO_FORMAT_I420,
                                 AV_PIX_FMT_YUV420P,
                                 "yuv420p",
                                 "yuv420p",
                                 VIDEO_CS_2100_PQ,
                                 "bt2020nc",
                                 false,
                                 48,
                                 32,
                                 "velmar",
                                 {{"iterations", 2}}},
                      FormatCase{"i422_709_full", VIDEO_FORMAT_I422, AV_PIX_FMT_YUV422P, "yuv422p", "yuv422p",
                                 VIDEO_CS_709, "bt709", true, 50, 31, "tessolve", kModerate},
                      FormatCase{"i444_709_limited", VIDEO_FORMAT_I444, AV_PIX_FMT_YUV444P, "yuv444p", "yuv444p",
                                 VIDEO_CS_709, "bt709", false, 45, 33, "velmar", kVelmar},
                      FormatCase{"yuy2_601_limited",
                                 VIDEO_FORMAT_YUY2,
                                 AV_PIX_FMT_YUYV422,
                                 "yuyv422",
                                 "yuv422p",
                                 VIDEO_CS_601,
                                 "smpte170m",
                                 false,
                                 64,
                                 36,
                                 "tessolve",
                                 {}},
                      FormatCase{"uyvy_709_limited", VIDEO_FORMAT_UYVY, AV_PIX_FMT_UYVY422, "uyvy422", "yuv422p",
                                 VIDEO_CS_709, "bt709", false, 40, 30, "velmar", kVelmar},
                      FormatCase{"yvyu_709_full",
                                 VIDEO_FORMAT_YVYU,
                                 AV_PIX_FMT_YVYU422,
                                 "yvyu422",
                                 "yuv422p",
                                 VIDEO_CS_709,
                                 "bt709",
                                 true,
                                 32,
                                 24,
                                 "tessolve",
                                 {}},
                      FormatCase{"p010_709_limited", VIDEO_FORMAT_P010, AV_PIX_FMT_P010LE, "p010le", "yuv420p10le",
                                 VIDEO_CS_709, "bt709", false, 64, 36, "tessolve", kModerate},
                      FormatCase{"i010_2100_limited", VIDEO_FORMAT_I010, AV_PIX_FMT_YUV420P10LE, "yuv420p10le",
                                 "yuv420p10le", VIDEO_CS_2100_PQ, "bt2020nc", false, 48, 28, "velmar", kVelmar},
                      FormatCase{"i40a_alpha_kept",
                                 VIDEO_FORMAT_I40A,
                                 AV_PIX_FMT_YUVA420P,
                                 "yuva420p",
                                 "yuva420p",
                                 VIDEO_CS_709,
                                 "bt709",
                                 false,
                                 40,
                                 24,
                                 "tessolve",
                                 {}},
                      FormatCase{"y800_full",
                                 VIDEO_FORMAT_Y800,
                                 AV_PIX_FMT_GRAY8,
                                 "gray",
                                 "gray",
                                 VIDEO_CS_DEFAULT,
                                 "",
                                 true,
                                 41,
                                 29,
                                 "tessolve",
                                 {}},
                      FormatCase{"rgba", VIDEO_FORMAT_RGBA, AV_PIX_FMT_RGBA, "rgba", "bgra", VIDEO_CS_DEFAULT, "", true,
                                 37, 21, "velmar", kVelmar},
                      FormatCase{"bgra",
                                 VIDEO_FORMAT_BGRA,
                                 AV_PIX_FMT_BGRA,
                                 "bgra",
                                 "bgra",
                                 VIDEO_CS_DEFAULT,
                                 "",
                                 true,
                                 33,
                                 27,
                                 "tessolve",
                                 {}},
                      FormatCase{"i210_709_limited", VIDEO_FORMAT_I210, AV_PIX_FMT_YUV422P10LE, "yuv422p10le",
                                 "yuv422p10le", VIDEO_CS_709, "bt709", false, 46, 30, "tessolve", kModerate},
                      FormatCase{"i412_709_full", VIDEO_FORMAT_I412, AV_PIX_FMT_YUV444P12LE, "yuv444p12le",
                                 "yuv444p12le", VIDEO_CS_709, "bt709", true, 35, 23, "velmar", kVelmar},
                      FormatCase{"i42a_alpha_kept", VIDEO_FORMAT_I42A, AV_PIX_FMT_YUVA422P, "yuva422p", "yuva422p",
                                 VIDEO_CS_601, "smpte170m", false, 38, 26, "velmar", kVelmar},
                      FormatCase{"yuva_alpha_kept",
                                 VIDEO_FORMAT_YUVA,
                                 AV_PIX_FMT_YUVA444P,
                                 "yuva444p",
                                 "yuva444p",
                                 VIDEO_CS_709,
                                 "bt709",
                                 false,
                                 31,
                                 25,
                                 "tessolve",
                                 {}},
                      FormatCase{"bgr3",
                                 VIDEO_FORMAT_BGR3,
                                 AV_PIX_FMT_BGR24,
                                 "bgr24",
                                 "bgr0",
                                 VIDEO_CS_DEFAULT,
                                 "",
                                 true,
                                 29,
                                 19,
                                 "tessolve",
                                 {}},
                      FormatCase{"bgrx",
                                 VIDEO_FORMAT_BGRX,
                                 AV_PIX_FMT_BGR0,
                                 "bgr0",
                                 "bgr0",
                                 VIDEO_CS_DEFAULT,
                                 "",
                                 true,
                                 32,
                                 20,
                                 "tessolve",
                                 {}}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

// The dialog's controls: every track bar a slider over its control's range,
// every check box a check box, for every built-in filter.
TEST(ObsProperties, SlidersAndCheckBoxesCoverTheControlTables) {
    // For every built-in filter, each row of its control table must appear in the OBS properties
    // under its alias. Check boxes must be bool, and the other rows integer sliders that span the
    // row's minimum to maximum in steps of 1.
    for (const yc::BuiltInFilter& filter : yc::BuiltInFilters()) {
        const obs_source_info& info = TypeOf(std::string(filter.name));
        // Properties are built with no instance data, so they follow from the type alone.
        obs_properties_t* properties = info.get_properties2(nullptr, info.type_data);
        for (const pluginkit::Control& row : filter.controls) {
            SCOPED_TRACE(std::string(filter.name) + " " + row.alias);
            obs_property_t* property = obs_properties_get(properties, row.alias);
            ASSERT_NE(property, nullptr);
            if (row.kind == pluginkit::ControlKind::kCheck) {
                EXPECT_EQ(obs_property_get_type(property), OBS_PROPERTY_BOOL);
                continue;
            }
            // A row whose property is not an integer stops here, before the integer getters below
            // are used on it.
            ASSERT_EQ(obs_property_get_type(property), OBS_PROPERTY_INT);
            EXPECT_EQ(obs_property_int_type(property), OBS_NUMBER_SLIDER);
            EXPECT_EQ(obs_property_int_min(property), row.minimum);
            EXPECT_EQ(obs_property_int_max(property), row.maximum);
            EXPECT_EQ(obs_property_int_step(property), 1);
        }
        // Each filter's properties are destroyed once all its rows are checked.
        obs_properties_destroy(properties);
    }
}

// Choosing a named preset in the list writes each of its values into the
// controls; the other controls keep theirs.
TEST(ObsProperties, ANamedPresetSetsItsControls) {
    // Counted so that an empty preset list fails instead of passing with nothing checked.
    int presets_seen = 0;
    for (const yc::FilterPreset& preset : yc::AllPresets()) {
        SCOPED_TRACE(std::string(preset.filter) + " " + std::string(preset.name));
        const obs_source_info& info = TypeOf(std::string(preset.filter));
        Settings settings = DefaultSettings(info);
        obs_properties_t* properties = info.get_properties2(nullptr, info.type_data);
        // Selecting a preset means writing its name under the preset key and then calling the
        // list's modified callback, as the dialog does. The callback must return true, which tells
        // OBS to refresh the properties.
        obs_data_set_string(settings.get(), yc::obs_filter::kPresetKey, std::string(preset.name).c_str());
        EXPECT_TRUE(obs_property_modified(obs_properties_get(properties, yc::obs_filter::kPresetKey), settings.get()));
        for (const yc::PresetSetting& setting : preset.settings) {
            const std::string alias(setting.alias);
            obs_property_t* property = obs_properties_get(properties, alias.c_str());
            ASSERT_NE(property, nullptr) << alias;
            // Check boxes are read as bool and mapped to 0 or 1, so both kinds compare with the
            // preset's integer value.
            const int64_t value = obs_property_get_type(property) == OBS_PROPERTY_BOOL
                                      ? (obs_data_get_bool(settings.get(), alias.c_str()) ? 1 : 0)
                                      : obs_data_get_int(settings.get(), alias.c_str());
            EXPECT_EQ(value, setting.value) << alias;
        }
        obs_properties_destroy(properties);
        ++presets_seen;
    }
    EXPECT_GT(presets_seen, 0);
}

// A click on one of tessolve's FHT and DCT check boxes. It holds the state before, with DCT always
// the opposite of FHT, the box changed and its new value, and the expected state of both boxes
// afterwards.
struct RadioCase {
    const char* name;
    bool fht_before;
    const char* changed;
    bool changed_to;
    bool fht_after;
    bool dct_after;
};

void PrintTo(const RadioCase& c, std::ostream* out) { *out << c.name; }

class RadioChecks : public ::testing::TestWithParam<RadioCase> {};

// tessolve's FHT and DCT stay one choice in the dialog, as in the editor.
TEST_P(RadioChecks, StayOneChoice) {
    const RadioCase& c = GetParam();
    const obs_source_info& info = TypeOf("tessolve");
    Settings settings = DefaultSettings(info);
    // The pair starts with exactly one box on.
    obs_data_set_bool(settings.get(), "fht", c.fht_before);
    obs_data_set_bool(settings.get(), "dct", !c.fht_before);
    obs_properties_t* properties = info.get_properties2(nullptr, info.type_data);
    // The new value is written first and the modified callback called after, as the dialog does
    // when a box is clicked.
    obs_data_set_bool(settings.get(), c.changed, c.changed_to);
    obs_property_modified(obs_properties_get(properties, c.changed), settings.get());
    EXPECT_EQ(obs_data_get_bool(settings.get(), "fht"), c.fht_after);
    EXPECT_EQ(obs_data_get_bool(settings.get(), "dct"), c.dct_after);
    obs_properties_destroy(properties);
}

// Turning either box on clears the other, and turning either box off sets the other.
INSTANTIATE_TEST_SUITE_P(Obs, RadioChecks,
                         ::testing::Values(RadioCase{"dct_on_turns_fht_off", true, "dct", true, false, true},
                                           RadioCase{"fht_on_turns_dct_off", false, "fht", true, true, false},
                                           RadioCase{"fht_off_turns_dct_on", true, "fht", false, false, true},
                                           RadioCase{"dct_off_turns_fht_on", false, "dct", false, true, false}),
                         [](const ::testing::TestParamInfo<RadioCase>& param) {
                             return std::string(param.param.name);
                         });

// A clip for the auto preset: its lavfi filters and how long it stays black.
struct AutoCase {
    const char* name;
    const char* clip;      // the lavfi graph after the size
    double black_seconds;  // a black opening before the content
};

void PrintTo(const AutoCase& c, std::ostream* out) { *out << c.name; }

class AutoPreset : public ::testing::TestWithParam<AutoCase> {};

// "auto" on a live source: frames pass untouched while the noise is measured
// over three seconds of content, then every frame is ycfilter's with the
// preset ycfilter's --preset auto picks for the same clip (or, for a clean
// clip, every frame passes untouched).
TEST_P(AutoPreset, MeasuresThenRunsYcfiltersChoice) {
    const AutoCase& c = GetParam();
    const fs::path dir = yc::testing::FreshScratchDir("obs_");
    const std::string ffmpeg = std::string(FFMPEG_PATH) + " -v error -nostdin -y";
    // These must match the 320x240:rate=10 written into the lavfi source below.
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    constexpr int kRate = 10;
    // Sixty frames at 10 frames per second make six seconds, which holds up to one second of
    // black, the three-second measurement and frames after it.
    constexpr int kClipFrames = 60;
    // Unlike the format test's run, this one returns the result, because ycfilter's error output
    // carries the preset it chose.
    auto run = [&](const std::string& command) {
        auto result = RunCommand(command, dir);
        EXPECT_EQ(result.exit_code, 0) << command << "\n" << result.err;
        return result;
    };
    const fs::path in = dir / "in.mkv";
    // A fade in with a start time keeps the picture black until then. black_seconds 1.0 gives
    // ",fade=in:st=1.000000:d=0.01", so frames 0 to 9 are black; no fade is added when there is no
    // black opening.
    const std::string black = c.black_seconds > 0 ? ",fade=in:st=" + std::to_string(c.black_seconds) + ":d=0.01" : "";
    run(ffmpeg + " -f lavfi -i testsrc2=size=320x240:rate=10," + c.clip + black + " -frames:v " +
        std::to_string(kClipFrames) + " -pix_fmt yuv420p -color_range tv -c:v ffv1 " + in.string());
    // ycfilter makes its own auto choice for the whole clip, read back from its error output.
    const auto decided = run(std::string(YCFILTER_PATH) + " tessolve --quiet --preset auto " + in.string() + " " +
                             (dir / "auto.mkv").string() + " --lossless");
    const size_t at = decided.err.find(": preset ");
    const bool clean = decided.err.find("left untouched") != std::string::npos;
    ASSERT_TRUE(clean || at != std::string::npos) << decided.err;
    // The preset name follows ": preset ", which is nine characters, and runs to the next space. A
    // clean clip, reported as left untouched, has no name.
    const std::string preset = clean ? "" : decided.err.substr(at + 9, decided.err.find(' ', at + 9) - at - 9);
    const fs::path expected_raw = dir / "expected.raw";
    // Running the chosen preset directly over the whole clip gives the frames the OBS filter must
    // produce once it has decided.
    if (!clean) {
        run(std::string(YCFILTER_PATH) + " tessolve --quiet --preset " + preset + " --lossless " + in.string() + " " +
            (dir / "preset.mkv").string());
        run(ffmpeg + " -i " + (dir / "preset.mkv").string() + " -f rawvideo " + expected_raw.string());
    }
    run(ffmpeg + " -i " + in.string() + " -f rawvideo " + (dir / "in.raw").string());
    const std::string source = Slurp(dir / "in.raw");
    // For a clean clip the expected frames are the source itself.
    const std::string expected = clean ? source : Slurp(expected_raw);
    const std::vector<PlaneLayout> layout = LayoutOf(AV_PIX_FMT_YUV420P, kWidth, kHeight);
    // For yuv420p at 320x240, one frame is 76800 + 19200 + 19200 = 115200 bytes.
    const size_t frame_size = PackedSize(layout);
    ASSERT_EQ(source.size(), frame_size * kClipFrames);
    ASSERT_EQ(expected.size(), frame_size * kClipFrames);

    const obs_source_info& info = TypeOf("tessolve");
    Settings settings = DefaultSettings(info);
    // The filter starts in auto mode and must measure and choose on its own.
    obs_data_set_string(settings.get(), yc::obs_filter::kPresetKey, yc::obs_filter::kAutoPreset);
    FilterInstance filter(info, settings.get());
    // Counts leading frames that came out unchanged, and only while every earlier frame was
    // unchanged too.
    int untouched_prefix = 0;
    for (int i = 0; i < kClipFrames; ++i) {
        const auto* packed = reinterpret_cast<const uint8_t*>(source.data()) + frame_size * i;
        // Timestamps as OBS gives them, from a clock that does not start at 0.
        OwnedFrame owned = Unpack(packed, layout, VIDEO_FORMAT_I420, kWidth, kHeight, VIDEO_CS_709, false,
                                  5'000'000'000 + static_cast<uint64_t>(i) * 1'000'000'000 / kRate);
        // The returned pointer is not checked here; only the frame's bytes are.
        filter.Filter(&owned.frame);
        const std::string filtered = Pack(owned, layout);
        const bool untouched = filtered == source.substr(frame_size * i, frame_size);
        // Frames after the first changed one go on to the comparison below, even when they happen
        // to equal the source.
        if (untouched && untouched_prefix == i) {
            ++untouched_prefix;
            continue;
        }
        // Every frame after the untouched opening must be ycfilter's frame with the chosen preset.
        EXPECT_TRUE(filtered == expected.substr(frame_size * i, frame_size)) << "frame " << i;
    }
    // A clean clip must pass all 60 frames untouched.
    if (clean) {
        EXPECT_EQ(untouched_prefix, kClipFrames);
        return;
    }
    // Content from black_seconds on; the measurement ends on the picture
    // three seconds later, which still passes untouched.
    const int content = static_cast<int>(c.black_seconds * kRate + 0.5);
    EXPECT_GE(untouched_prefix, content + 3 * kRate + 1);
    EXPECT_LE(untouched_prefix, content + 3 * kRate + 4);
}

// Strong noise from the start, light noise after one second of black, and a noiseless clip through
// the null filter.
INSTANTIATE_TEST_SUITE_P(Obs, AutoPreset,
                         ::testing::Values(AutoCase{"noisy", "noise=alls=24:allf=t:all_seed=7", 0},
                                           AutoCase{"light_noise_after_black", "noise=alls=8:allf=t:all_seed=7", 1.0},
                                           AutoCase{"clean", "null", 0}),
                         [](const ::testing::TestParamInfo<AutoCase>& param) { return std::string(param.param.name); });

}  // namespace
