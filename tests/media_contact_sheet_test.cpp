// ycfilter --sweep: the contact sheet's size, where each cell sits, that
// each cell holds what a separate ycfilter run gives on the crop, that the
// labels are the font's rendering of the settings, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/random_frame.h"
#include "support/scratch_dir.h"
#include "tools/bitmap_font.h"
#include "tools/contact_sheet.h"

namespace yc {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::RunCommand;

// A packed rgb24 picture with three bytes per pixel, row after row. at(x, y) points at byte
// (y·width + x)·3, so at(width, y) is the end of row y, which Crop relies on.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> samples;  // rgb24
    const uint8_t* at(int x, int y) const { return &samples[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Smooth shading, a sharp bright square and Gaussian noise: something for
// every filter to change.
Rgb TestPicture(int width, int height) {
    // Channel one rises with x, channel two rises with y and gains 80 inside the square x 61..109,
    // y 41..89, and channel three falls with x. Each channel gets its own noise draw from a fixed
    // seed, rounded and clamped to 0..255, so the picture is identical on every run.
    Rgb picture{width, height, {}};
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 12.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool square = x > 60 && x < 110 && y > 40 && y < 90;
            for (double base : {90.0 + x * 0.4, 120.0 + y * 0.3 + (square ? 80 : 0), 100.0 - x * 0.1}) {
                picture.samples.push_back(static_cast<uint8_t>(std::clamp(std::lround(base + noise(rng)), 0L, 255L)));
            }
        }
    return picture;
}

// Copies rows y0..y0+height−1 between columns x0 and x0+width. The caller keeps the window inside
// the picture, as with the 72x64 window at (50, 30) of the 200x150 picture.
Rgb Crop(const Rgb& picture, int x0, int y0, int width, int height) {
    Rgb crop{width, height, {}};
    for (int y = 0; y < height; ++y)
        crop.samples.insert(crop.samples.end(), picture.at(x0, y0 + y), picture.at(x0 + width, y0 + y));
    return crop;
}

class ContactSheet : public ::testing::Test {
protected:
    // Each test gets its own empty directory. The refusal test relies on this when it checks that
    // nothing but the input is left.
    void SetUp() override { dir_ = yc::testing::FreshScratchDir("sheet_"); }
    fs::path WritePpm(const std::string& name, const Rgb& picture) {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(picture.samples.data()),
                  static_cast<std::streamsize>(picture.samples.size()));
        return path;
    }
    // Runs the ycfilter binary with dir_ as its working directory.
    CommandResult Ycf(const std::string& args) { return RunCommand(std::string(YCFILTER_PATH) + " " + args, dir_); }
    // A picture file's samples as rgb24, through ffprobe and ffmpeg.
    Rgb Decode(const fs::path& path) {
        // ffprobe prints "width,height" for the stream; the sscanf check below fails if it printed
        // anything else.
        const CommandResult size = RunCommand(
            std::string(FFPROBE_PATH) + " -v error -show_entries stream=width,height -of csv=p=0 " + path.string(),
            dir_);
        Rgb picture;
        EXPECT_EQ(std::sscanf(size.out.c_str(), "%d,%d", &picture.width, &picture.height), 2) << size.out;
        const fs::path raw = dir_ / "decoded.rgb";
        // Every decode reuses the same raw file; -y lets ffmpeg overwrite it.
        const CommandResult r = RunCommand(std::string(FFMPEG_PATH) + " -v error -y -i " + path.string() +
                                               " -f rawvideo -pix_fmt rgb24 " + raw.string(),
                                           dir_);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string bytes = testing::Slurp(raw);
        picture.samples.assign(bytes.begin(), bytes.end());
        // Checks that the raw output holds exactly width·height·3 bytes before any pixel is
        // compared.
        EXPECT_EQ(picture.samples.size(), static_cast<size_t>(picture.width) * picture.height * 3);
        return picture;
    }
    fs::path dir_;
};

// The region of `sheet` at (x, y) equals `expected`.
::testing::AssertionResult RegionEquals(const Rgb& sheet, int x, int y, const Rgb& expected) {
    // Compares all three bytes of each pixel and reports the first mismatch in cell coordinates,
    // so a failure names the spot inside the cell.
    for (int row = 0; row < expected.height; ++row)
        for (int column = 0; column < expected.width; ++column)
            if (!std::equal(expected.at(column, row), expected.at(column, row) + 3, sheet.at(x + column, y + row)))
                return ::testing::AssertionFailure() << "differs at " << column << "," << row << " of the cell";
    return ::testing::AssertionSuccess();
}

// Wraps a name and its values into a SweepAxis, so the test can ask PlanSheet for the layout
// ycfilter should have used.
SweepAxis Axis(const char* name, std::vector<int32_t> values) {
    return SweepAxis{ControlInfo{ControlInfo::Kind::Track, 0, name, 0, 0, 1000}, name, std::move(values)};
}

TEST_F(ContactSheet, EachCellIsTheFilterOutputForItsSettingsUnderItsLabel) {
    const Rgb picture = TestPicture(200, 150);
    const fs::path in = WritePpm("in.ppm", picture);
    const fs::path crop = WritePpm("crop.ppm", Crop(picture, 50, 30, 72, 64));
    // Three strengths by two radii give six filtered cells. With the source column, each row has
    // four columns.
    const CommandResult r =
        Ycf("velmar --set iterations=2 --sweep strength=0,60,100 --sweep radius=1,4 --crop 72x64+50+30 " + in.string() +
            " " + (dir_ / "sheet.png").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Rgb sheet = Decode(dir_ / "sheet.png");

    // Four columns (source and three strengths) of 72 and two rows of 64
    // pixels under two label lines ("strength=100" is 71 pixels wide).
    const SheetLayout layout = PlanSheet({Axis("strength", {0, 60, 100}), Axis("radius", {1, 4})}, 72, 64);
    ASSERT_EQ(layout.label_height, 20);
    // A 6-pixel border, then one 72-pixel column plus a 6-pixel gap per column: 6 + 4·78 = 318.
    // The height is 6 + 2·(20 + 64 + 6) = 186.
    EXPECT_EQ(sheet.width, 6 + 4 * (72 + 6));
    EXPECT_EQ(sheet.height, 6 + 2 * (20 + 64 + 6));
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);

    const Rgb source = Decode(crop);
    const std::vector<std::string> settings = {
        "", "--set strength=0 --set radius=1", "--set strength=60 --set radius=1", "--set strength=100 --set radius=1",
        "", "--set strength=0 --set radius=4", "--set strength=60 --set radius=4", "--set strength=100 --set radius=4"};
    std::vector<Rgb> labels;
    // Cells run row by row, four to a row, so cells 0 and 4 are the sources, and settings[i]
    // describes cell i.
    for (size_t i = 0; i < layout.cells.size(); ++i) {
        const SheetCell& cell = layout.cells[i];
        SCOPED_TRACE("cell " + std::to_string(i));
        // Cell 5, for example, is column 1, row 1: x = 84 and picture_y = 6 + 90 + 20 = 116.
        ASSERT_EQ(cell.x, 6 + static_cast<int>(i % 4) * 78);
        ASSERT_EQ(cell.picture_y, 6 + static_cast<int>(i / 4) * 90 + 20);
        if (cell.source) {
            // The source crop is the picture as read (no filter at all).
            EXPECT_TRUE(RegionEquals(sheet, cell.x, cell.picture_y, source));
        } else {
            const fs::path alone = dir_ / ("cell" + std::to_string(i) + ".png");
            // Each filtered cell is run again on crop.ppm alone. Exact equality shows that the
            // sheet filters the crop as a picture in its own right and never sees the surrounding
            // pixels.
            const CommandResult single =
                Ycf("velmar --set iterations=2 " + settings[i] + " " + crop.string() + " " + alone.string());
            ASSERT_EQ(single.exit_code, 0) << single.err;
            EXPECT_TRUE(RegionEquals(sheet, cell.x, cell.picture_y, Decode(alone)));
        }
        // The label strip: white where the font has ink, black elsewhere.
        Rgb expected{72, 20, std::vector<uint8_t>(72 * 20 * 3, 0)};
        for (size_t line = 0; line < cell.label_lines.size(); ++line) {
            const TextMask mask = RenderText(cell.label_lines[line], 1);
            for (int y = 0; y < mask.height; ++y)
                for (int x = 0; x < std::min(mask.width, 72); ++x)
                    if (mask.at(x, y))
                        std::fill_n(&expected.samples[(static_cast<size_t>(2 + 9 * line + y) * 72 + x) * 3], 3, 255);
        }
        // The label occupies the top 20 rows of the cell, starting at cell.y; the picture begins
        // below it at picture_y.
        EXPECT_TRUE(RegionEquals(sheet, cell.x, cell.y, expected));
        labels.push_back(Crop(sheet, cell.x, cell.y, 72, 20));
    }
    EXPECT_EQ(layout.cells[2].label_lines, (std::vector<std::string>{"strength=60", "radius=1"}));
    EXPECT_NE(labels[2].samples, labels[3].samples);  // strength=60 and strength=100
    EXPECT_NE(labels[2].samples, labels[6].samples);  // radius=1 and radius=4
    EXPECT_EQ(labels[0].samples, labels[4].samples);  // "source" in both rows
    // Between and around the cells: black.
    for (int y = 0; y < sheet.height; ++y)
        for (int x : {0, 5, 6 + 72, 6 + 72 + 5, sheet.width - 1})
            EXPECT_EQ(sheet.at(x, y)[0] + sheet.at(x, y)[1] + sheet.at(x, y)[2], 0) << x << "," << y;
}

TEST_F(ContactSheet, WithoutACropTakesTheMostDetailedWindowOfTheFirstFrame) {
    // A flat 400x300 picture with detail only in a 60x50 patch at (300, 220).
    Rgb picture{400, 300, std::vector<uint8_t>(400 * 300 * 3, 128)};
    std::mt19937 rng(3);
    for (int y = 220; y < 270; ++y)
        for (int x = 300; x < 360; ++x)
            std::fill_n(&picture.samples[(static_cast<size_t>(y) * 400 + x) * 3], 3, rng() % 256);
    const fs::path in = WritePpm("in.ppm", picture);
    const CommandResult r = Ycf("tessolve --sweep strength=0,300 " + in.string() + " " + (dir_ / "sheet.png").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Rgb sheet = Decode(dir_ / "sheet.png");
    // With no crop, the cell is 256 pixels wide: 6 + 3·(256 + 6) = 792 for the source and two
    // strengths.
    EXPECT_EQ(sheet.width, 6 + 3 * (256 + 6));
    // The source cell holds the patch: find it by its first row.
    const Rgb patch = Crop(picture, 300, 220, 60, 50);
    const SheetLayout layout = PlanSheet({Axis("strength", {0, 300})}, 256, 256);
    bool found = false;
    // The window's exact position is not asserted; the test only requires the whole patch to
    // appear somewhere within the 256x256 source cell.
    for (int y = 0; y + 50 <= 256 && !found; ++y)
        for (int x = 0; x + 60 <= 256 && !found; ++x)
            found = RegionEquals(sheet, layout.cells[0].x + x, layout.cells[0].picture_y + y, patch);
    EXPECT_TRUE(found) << "the detailed patch is not in the source cell";
}

// args goes between the filter name and INPUT OUTPUT. message is a substring that stderr must
// contain.
struct Refusal {
    const char* args;  // between the filter and INPUT OUTPUT
    const char* output;
    const char* message;
};

class SheetRefusal : public ContactSheet, public ::testing::WithParamInterface<Refusal> {};

// A refusal must exit with 1, print one line on stderr that starts with "ycfilter: ", and leave
// the directory holding only in.ppm, with no output and no temporary files.
TEST_P(SheetRefusal, NamesTheProblemInOneLineAndWritesNothing) {
    const fs::path in = WritePpm("in.ppm", TestPicture(120, 90));
    const fs::path out = dir_ / GetParam().output;
    const CommandResult r = Ycf("velmar " + std::string(GetParam().args) + " " + in.string() + " " + out.string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("ycfilter: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), "in.ppm") << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    BadSweeps, SheetRefusal,
    ::testing::Values(Refusal{"--sweep nosuch=1,2", "s.png", "unknown control 'nosuch'"},
                      Refusal{"--sweep radius=1,9", "s.png", "--sweep radius: 9 is outside the control's range 1..5"},
                      Refusal{"--sweep radius=1,x", "s.png", "--sweep value for radius 'x' is not a whole number"},
                      Refusal{"--sweep radius", "s.png", "--sweep 'radius' is not KEY=V1,V2,..."},
                      Refusal{"--sweep radius=1,2 --sweep radius=3", "s.png", "--sweep radius is given twice"},
                      Refusal{"--sweep radius=1,2 --sweep 範囲=3", "s.png", "names the same control"},
                      Refusal{"--sweep strength=1,2,3,4,5,6,7,8,9 --sweep threshold=1,2,3,4,5,6,7,8", "s.png",
                              "more than 64 combinations"},
                      Refusal{"--sweep radius=1,2 --crop 100x50+30+0", "s.png",
                              "--crop 100x50+30+0 reaches outside the 120x90"},
                      Refusal{"--sweep radius=1,2 --crop 10x10", "s.png", "--crop '10x10' is not WxH+X+Y"},
                      Refusal{"--sweep radius=1,2 --crop 0x10+0+0", "s.png", "at least 1x1"},
                      Refusal{"--crop 10x10+0+0", "s.png", "--crop is for contact sheets"},
                      Refusal{"--sweep radius=1,2", "s.mp4", "--sweep writes one picture: "},
                      Refusal{"--sweep radius=1,2", "s.yc", "--sweep writes one picture: "},
                      Refusal{"--sweep radius=1,2 --compare", "s.png", "--compare and --sweep cannot be combined"},
                      Refusal{"--sweep radius=1,2 --pitch 64", "s.png", "--pitch 64 is smaller than the width 120 of"},
                      Refusal{"--sweep radius=1,2 --video-stream 1", "s.png", "--video-stream 1: "}));

// An existing output is left untouched unless --overwrite is given. With it, the sheet has the
// source and two radius cells around the whole 64-pixel-wide picture: 6 + 3·70 = 216.
TEST_F(ContactSheet, KeepsAnExistingOutputUnlessOverwriteIsGiven) {
    const fs::path in = WritePpm("in.ppm", TestPicture(64, 48));
    const fs::path out = dir_ / "sheet.png";
    std::ofstream(out) << "mine";
    const std::string args = "velmar --sweep radius=1,2 " + in.string() + " " + out.string();
    const CommandResult refused = Ycf(args);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("exists: add --overwrite"), std::string::npos) << refused.err;
    EXPECT_EQ(testing::Slurp(out), "mine");
    ASSERT_EQ(Ycf(args + " --overwrite").exit_code, 0);
    EXPECT_EQ(Decode(out).width, 6 + 3 * (64 + 6));
}

// The sheet reads INPUT as the filter run does: the stream --video-stream
// picks (told apart here by their sizes).
TEST_F(ContactSheet, DrawsTheVideoStreamChosen) {
    const std::string two = (dir_ / "two.mkv").string();
    // Two streams of different sizes, 64x48 and 96x32, in one FFV1 file, so the size of the sheet
    // shows which stream was drawn.
    const CommandResult made = RunCommand(std::string(FFMPEG_PATH) +
                                              " -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2"
                                              " -f lavfi -i testsrc=size=96x32:rate=25:duration=0.2"
                                              " -frames:v 2 -map 0 -map 1 -c:v ffv1 " +
                                              two,
                                          dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    struct Case {
        const char* args;
        int32_t crop_width, crop_height;  // the whole picture of the stream drawn
    };
    const fs::path out = dir_ / "sheet.png";
    // With no option, stream 0 is drawn. Each picture is smaller than the default window, so the
    // whole picture becomes the crop.
    for (const Case& c : {Case{"", 64, 48}, Case{"--video-stream 0", 64, 48}, Case{"--video-stream 1", 96, 32}}) {
        SCOPED_TRACE(c.args);
        const CommandResult r =
            Ycf("velmar --overwrite --sweep strength=0,100 " + std::string(c.args) + " " + two + " " + out.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const SheetLayout layout = PlanSheet({Axis("strength", {0, 100})}, c.crop_width, c.crop_height);
        const Rgb sheet = Decode(out);
        EXPECT_EQ(sheet.width, layout.width);
        EXPECT_EQ(sheet.height, layout.height);
    }
    const CommandResult r =
        Ycf("velmar --sweep strength=0,100 --video-stream 2 " + two + " " + (dir_ / "other.png").string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("has 2 streams"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "other.png"));
}

// A raw file cut off inside its second frame: the sheet needs only the
// first, which --keep-partial lets it read.
TEST_F(ContactSheet, KeepPartialReadsTheFirstFrameOfACutOffRawFile) {
    const std::vector<PixelYC> frame = testing::RandomFrame(64, 48, 5);
    const std::string bytes(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof(PixelYC));
    const fs::path cut = dir_ / "cut.yc";
    const fs::path out = dir_ / "sheet.png";
    // One whole frame followed by half of a second one, so the file is 1.5 frames long.
    std::ofstream(cut, std::ios::binary) << bytes << bytes.substr(0, bytes.size() / 2);
    const std::string args = "velmar --size 64x48 --sweep radius=1,2 " + cut.string() + " " + out.string();
    const CommandResult refused = Ycf(args);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("not a whole number of 64x48 frames"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(out));
    // With --keep-partial, the first whole frame is enough for the sheet: 6 + 3·(64 + 6) = 216
    // wide.
    const CommandResult kept = Ycf(args + " --keep-partial");
    ASSERT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_EQ(Decode(out).width, 6 + 3 * (64 + 6));
}

}  // namespace
}  // namespace yc
