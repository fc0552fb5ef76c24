// Filter presets, the noise estimate that --preset auto rests on, and the
// pure parts of contact sheets: the bitmap font, the layout and the default
// crop. The command-line cases run ycfilter over raw frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/scratch_dir.h"
#include "tools/bitmap_font.h"
#include "tools/contact_sheet.h"
#include "tools/filter_presets.h"
#include "tools/noise_estimate.h"

namespace yc {
namespace {

namespace fs = std::filesystem;

// Smooth content well inside the sample range: slow waves in Y, ramps in Cb
// and Cr, and a few flat rectangles with sharp edges.
YcImage SmoothPicture(int32_t width, int32_t height) {
    // Luma stays within 2048 ± 550 plus the 200 of the rectangles, that is 1498 to 2798, far from
    // the clamps at 0 and 4096 in WithNoise, so added noise is never clipped on this picture.
    YcImage image(width, height, DefaultPitch(width));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            double luma = 2048 + 300 * std::sin(x / 23.0) + 250 * std::cos(y / 31.0);
            // Every third tile of a 64x48 grid, counted along diagonals, is lifted by 200, which
            // puts hard steps into otherwise smooth blocks.
            if ((x / 64 + y / 48) % 3 == 0) luma += 200;
            // Cb climbs 2 a pixel from -300 at x = 0 and Cr falls 1.5 a row from 250, so on
            // 512x512 both stay inside ±2048.
            image.row(y)[x] =
                PixelYC{static_cast<int16_t>(std::lround(luma)), static_cast<int16_t>(std::lround(-300 + 2.0 * x)),
                        static_cast<int16_t>(std::lround(250 - 1.5 * y))};
        }
    return image;
}

// Adds independent Gaussian noise of `sigma` working units to every sample.
YcImage WithNoise(YcImage image, double sigma, uint32_t seed) {
    // A fixed seed makes every picture reproducible, so an expectation that passes once passes on
    // each run.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    // The noisy value is rounded, then clamped to the plane's range before narrowing to int16_t;
    // samples near a limit lose the draws that would cross it.
    auto add = [&](int16_t& sample, int lo, int hi) {
        sample = static_cast<int16_t>(std::clamp<long>(std::lround(sample + noise(rng)), lo, hi));
    };
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) {
            PixelYC& pixel = image.row(y)[x];
            // Draws are taken Y, Cb, Cr for each pixel in row order, so the seed alone fixes the
            // noise of every sample.
            add(pixel.y, 0, 4096);
            add(pixel.cb, -2048, 2048);
            add(pixel.cr, -2048, 2048);
        }
    return image;
}

// Within 6 %: the estimate rests on the flattest tenth of the 8x8 blocks, on
// 512x512 pixels 6553 diagonal coefficients whose median varies by about 1.5 %.
constexpr double kRelativeTolerance = 0.06;

// The parameter is a noise deviation in levels, turned into working units with kWorkingPerLevel.
class NoiseEstimate : public ::testing::TestWithParam<double> {};

TEST_P(NoiseEstimate, FindsTheDeviationOfAddedGaussianNoiseInEveryPlane) {
    const double sigma = GetParam() * kWorkingPerLevel;
    // The seed is ten times the level, so 2.5 gives 25 and 30 gives 300, and each level gets its
    // own noise.
    const YcImage noisy = WithNoise(SmoothPicture(512, 512), sigma, static_cast<uint32_t>(GetParam() * 10));
    const PlaneNoise estimate = EstimateNoise(noisy);
    // The same deviation is added to all three planes, so each plane's estimate must land on it
    // separately.
    EXPECT_NEAR(estimate.y, sigma, kRelativeTolerance * sigma);
    EXPECT_NEAR(estimate.cb, sigma, kRelativeTolerance * sigma);
    EXPECT_NEAR(estimate.cr, sigma, kRelativeTolerance * sigma);
}

INSTANTIATE_TEST_SUITE_P(LevelsFrom2_5To30, NoiseEstimate, ::testing::Values(2.5, 5.0, 10.0, 20.0, 30.0));

// Smooth content alone must read as less than a tenth of a level in every plane, and a constant
// plane as exactly zero.
TEST(NoiseEstimateOfCleanPictures, IsNearZero) {
    const PlaneNoise smooth = EstimateNoise(SmoothPicture(256, 256));
    for (double plane : {smooth.y, smooth.cb, smooth.cr}) EXPECT_LT(plane, 0.1 * kWorkingPerLevel);
    YcImage flat(64, 64, 64);
    flat.FillPadding(PixelYC{});
    for (int32_t y = 0; y < 64; ++y) std::fill_n(flat.row(y), 64, PixelYC{1000, 5, -5});
    // A plane with no variation at all gives exactly 0.0, not merely a small number.
    EXPECT_EQ(EstimatePlaneNoise(flat, Plane::Y), 0.0);
    EXPECT_EQ(EstimatePlaneNoise(YcImage(1, 50, 1), Plane::Y), 0.0);  // no 2x2 block at all
    EXPECT_EQ(EstimatePlaneNoise(YcImage(7, 50, 8), Plane::Y), 0.0);  // no whole 8x8 block
}

// Luma noise of an RGB deviation `sigma`, as RgbLevelsFromLuma reads it.
double LumaSigma(double rgb_sigma) { return rgb_sigma * kWorkingPerLevel * (0.66826 + 0.74962) / 2; }

// Pictures with fine texture over three quarters and a smooth slope over the
// last quarter, the only place where noise can be told from texture.
YcImage TexturedPicture(int32_t width, int32_t height, double (*texture)(int32_t x, int32_t y)) {
    // Luma is a slope of 2 a column and 1.5 a row from 1800; at 384x256 it peaks near 2949 before
    // texture, and texture adds at most 550.
    YcImage image(width, height, DefaultPitch(width));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            double luma = 1800 + 2.0 * x + 1.5 * y;
            // Integer division sets the textured part: at a width of 384 the first 288 columns
            // carry texture and the last 96, twelve 8-pixel block columns, are smooth.
            if (x < width * 3 / 4) luma += texture(x, y);
            // Cb is a sawtooth from -60 to 60 repeating every 7 columns and Cr is constant, so
            // only Y carries the texture that matters here.
            image.row(y)[x] = PixelYC{static_cast<int16_t>(std::lround(luma)), static_cast<int16_t>(x % 7 * 20 - 60),
                                      static_cast<int16_t>(-40)};
        }
    return image;
}

// Captureless lambdas convert to the plain function pointer held here, which lets the table below
// be built from lambdas; the name only labels failures.
struct Texture {
    const char* name;
    double (*luma)(int32_t x, int32_t y);
};

constexpr double kTwoPi = 6.283185307179586;

const Texture kTextures[] = {
    {"diagonal weave",
     [](int32_t x, int32_t y) {
         // Periods of 3.3 and 4.7 pixels along two diagonals put strong detail inside every 8x8
         // block of the textured area.
         return 300 * std::sin(kTwoPi * (x + y) / 3.3) + 250 * std::sin(kTwoPi * (x - 2 * y) / 4.7);
     }},
    {"three-pixel checks", [](int32_t x, int32_t y) { return (x / 3 + y / 3) % 2 ? 300.0 : -300.0; }},
    {"stripes and lines",
     [](int32_t x, int32_t y) {
         // A bright column every third pixel, a dark row every fifth and a small irregular sine
         // mix edges and ripple.
         return (x % 3 == 0 ? 350.0 : 0.0) + (y % 5 == 1 ? -250.0 : 0.0) + 40 * std::sin(x * 1.3 + y * 0.7);
     }},
};

struct TexturedCase {
    Texture texture;
    double sigma;  // 8-bit levels per RGB channel; 0: clean
};

// Each case pairs one texture with one noise level, clean included.
class AutoChoiceOnTexture : public ::testing::TestWithParam<TexturedCase> {};

// Texture is not noise: the estimate stays near the noise added, a clean
// textured picture is left untouched and a noisy one gets the preset tuned
// for its noise.
TEST_P(AutoChoiceOnTexture, MeasuresTheNoiseNotTheTexture) {
    const TexturedCase& c = GetParam();
    YcImage picture = TexturedPicture(384, 256, c.texture.luma);
    // The seed is the level times seven, truncated: 2.5 gives 17, 10 gives 70 and 30 gives 210.
    if (c.sigma > 0) picture = WithNoise(std::move(picture), LumaSigma(c.sigma), static_cast<uint32_t>(c.sigma * 7));
    // The luma estimate in working units is turned back into RGB levels, the inverse of LumaSigma,
    // so it can be compared with the level added.
    const double estimate = RgbLevelsFromLuma(EstimateNoise(picture).y);
    for (std::string_view filter : {"velmar", "tessolve"}) {
        const FilterPreset* chosen = ChooseAutoPreset(filter, estimate);
        // For a clean picture ChooseAutoPreset must return null, which is how auto leaves a
        // picture untouched.
        if (c.sigma == 0) {
            EXPECT_LT(estimate, 0.5) << c.texture.name;
            EXPECT_EQ(chosen, nullptr) << c.texture.name << ": " << (chosen ? chosen->name : "");
        } else {
            EXPECT_NEAR(estimate, c.sigma, 0.1 * c.sigma) << c.texture.name;
            ASSERT_NE(chosen, nullptr) << c.texture.name;
            // An exact comparison: each added level of 2.5, 10 and 30 must equal the sigma of an
            // automatic preset of both filters.
            EXPECT_EQ(chosen->sigma, c.sigma) << c.texture.name << " " << filter;
        }
    }
}

// Three textures times four levels give twelve cases, the clean one included.
std::vector<TexturedCase> TexturedCases() {
    std::vector<TexturedCase> cases;
    for (const Texture& texture : kTextures)
        for (double sigma : {0.0, 2.5, 10.0, 30.0}) cases.push_back({texture, sigma});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CleanAndNoisy, AutoChoiceOnTexture, ::testing::ValuesIn(TexturedCases()));

// Black bars and clipped black carry no noise: they neither pull the estimate
// down nor count towards its confidence, and a black frame has none.
TEST(NoiseEstimateOfCleanPictures, SkipsConstantAndClippedBlocks) {
    const double sigma = LumaSigma(10);
    YcImage letterboxed = WithNoise(SmoothPicture(256, 192), sigma, 11);
    // Rows 0 to 63 become black and rows 128 to 191 go below black at -20, overwriting the noise
    // there; only rows 64 to 127 keep content.
    for (int32_t y = 0; y < 192; ++y)
        if (y < 64 || y >= 128) std::fill_n(letterboxed.row(y), 256, y < 64 ? PixelYC{0, 0, 0} : PixelYC{-20, 0, 0});
    const PlaneEstimate bars = EstimatePlane(letterboxed, Plane::Y);
    EXPECT_NEAR(bars.sigma, sigma, 0.1 * sigma);
    // The 64 rows left hold 8 block rows across 256 / 8 = 32 block columns, so 256 blocks with
    // content and none from the bars.
    EXPECT_EQ(bars.blocks_with_content, 32 * 8);
    // The blocks used equal kConfidentBlocks rather than all 256 blocks with content.
    EXPECT_EQ(bars.blocks_used, kConfidentBlocks);

    // The 2.0 passed below is already in working units, not levels.
    YcImage black(256, 192, 256);
    for (int32_t y = 0; y < 192; ++y) std::fill_n(black.row(y), 256, PixelYC{0, 0, 0});
    // Y starts at 0, the bottom of its clamp, so every negative draw is lost and the Y plane keeps
    // no measurable noise.
    const PlaneNoise none = EstimateNoise(WithNoise(std::move(black), 2.0, 5));  // noise clipped at black
    EXPECT_EQ(none.blocks_used, 0);
    EXPECT_EQ(none.y, 0.0);
    // A zero estimate leads to no preset, so auto passes such a frame through.
    EXPECT_EQ(ChooseAutoPreset("velmar", RgbLevelsFromLuma(none.y)), nullptr);
}

// Cr is replaced outright by noise of 300 working units, while Y keeps the clean picture.
TEST(NoiseEstimateOfCleanPictures, IgnoresNoiseOutsideThePlaneMeasured) {
    YcImage image = SmoothPicture(128, 128);
    const double clean_y = EstimatePlaneNoise(image, Plane::Y);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 300.0);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) image.row(y)[x].cr = static_cast<int16_t>(std::lround(noise(rng)));
    // Exact equality: the Y estimate must not see anything that happens in another plane.
    EXPECT_EQ(EstimatePlaneNoise(image, Plane::Y), clean_y);
    // With the ramp gone Cr is pure noise, so its estimate must find the 300.
    EXPECT_NEAR(EstimatePlaneNoise(image, Plane::Cr), 300.0, 300.0 * kRelativeTolerance);
}

// Several pictures' estimates as one: the deviation below and above which
// lie half the flat blocks, per plane; one odd picture does not move it.
struct Combination {
    const char* name;
    std::vector<PlaneNoise> estimates;  // y, cb, cr, blocks used, blocks with content
    double y, cb;                       // the combined deviations expected
};

// gtest prints parameters with this, so a failing case shows its name instead of raw bytes.
void PrintTo(const Combination& c, std::ostream* out) { *out << c.name; }

class CombinedEstimate : public ::testing::TestWithParam<Combination> {};

// Each picture counts with its blocks_used: in "weighted" the first holds 100 of 160 blocks, more
// than the half of 80, so its 40 and 10 win; in "even" 50 and 50 split exactly, giving (100 + 140)
// / 2 = 120 and (20 + 40) / 2 = 30.
TEST_P(CombinedEstimate, IsTheMedianWeightedByBlocksPerPlane) {
    const Combination& c = GetParam();
    const PlaneNoise combined = CombineEstimates(c.estimates);
    EXPECT_DOUBLE_EQ(combined.y, c.y);
    EXPECT_DOUBLE_EQ(combined.cb, c.cb);
    // Unlike the deviations, the block counts are simply summed over all pictures.
    int64_t used = 0, with_content = 0;
    for (const PlaneNoise& estimate : c.estimates) {
        used += estimate.blocks_used;
        with_content += estimate.blocks_with_content;
    }
    EXPECT_EQ(combined.blocks_used, used);
    EXPECT_EQ(combined.blocks_with_content, with_content);
}

// The generator turns each case's name into the test name, so names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Pictures, CombinedEstimate,
    ::testing::Values(Combination{"one", {{80, 30, 30, 40, 400}}, 80, 30},
                      // The picture with the most flat blocks outweighs two noisier ones
                      // (their plain median would be 250, their mean 180).
                      Combination{
                          "weighted", {{40, 10, 10, 100, 900}, {250, 90, 90, 30, 300}, {260, 95, 95, 30, 300}}, 40, 10},
                      // Planes are taken apart: Cb's middle picture need not be Y's.
                      Combination{"per_plane", {{10, 70, 0, 32, 64}, {20, 50, 0, 32, 64}, {30, 60, 0, 32, 64}}, 20, 60},
                      // Half the blocks on either side: midway.
                      Combination{"even", {{100, 20, 0, 50, 100}, {140, 40, 0, 50, 100}}, 120, 30},
                      Combination{"none", {}, 0, 0}),
    [](const ::testing::TestParamInfo<Combination>& param) { return std::string(param.param.name); });

// The automatic presets of a filter, lightest first.
std::vector<const FilterPreset*> AutomaticPresets(std::string_view filter) {
    // AllPresets' order is kept, so the lightest-first rule checked below is a rule on the table
    // itself.
    std::vector<const FilterPreset*> presets;
    for (const FilterPreset& preset : AllPresets())
        if (preset.filter == filter && preset.automatic) presets.push_back(&preset);
    return presets;
}

class PresetChoice : public ::testing::TestWithParam<std::string_view> {};

TEST_P(PresetChoice, SwitchesAtTheGeometricMeanOfNeighbouringSigmas) {
    // ChoosePreset returns a reference, never null, so comparing addresses checks that it hands
    // back the table's own entry.
    const std::vector<const FilterPreset*> presets = AutomaticPresets(GetParam());
    // At least two automatic presets are needed for there to be any boundary between them.
    ASSERT_GE(presets.size(), 2u);
    for (size_t i = 0; i + 1 < presets.size(); ++i) {
        ASSERT_LT(presets[i]->sigma, presets[i + 1]->sigma) << "automatic presets must be lightest first";
        // For neighbouring sigmas of 2.5 and 10 the boundary would be sqrt(25) = 5: 4.95 keeps the
        // lighter preset, 5.05 takes the heavier.
        const double boundary = std::sqrt(presets[i]->sigma * presets[i + 1]->sigma);
        EXPECT_EQ(&ChoosePreset(GetParam(), boundary * 0.99), presets[i]) << boundary;
        EXPECT_EQ(&ChoosePreset(GetParam(), boundary * 1.01), presets[i + 1]) << boundary;
        // A preset's own sigma always lies on its own side of the boundary.
        EXPECT_EQ(&ChoosePreset(GetParam(), presets[i]->sigma), presets[i]);
    }
    EXPECT_EQ(&ChoosePreset(GetParam(), 0.0), presets.front());  // a clean picture: the lightest
    EXPECT_EQ(&ChoosePreset(GetParam(), 1000.0), presets.back());
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, PresetChoice, ::testing::Values("velmar", "tessolve", "drovane"));

// Every ordered pair is compared, so each clash is reported from both sides.
TEST(PresetTable, NamesAreUniquePerFilterAndNoneIsAnEncoderPreset) {
    for (const FilterPreset& a : AllPresets()) {
        for (const FilterPreset& b : AllPresets()) {
            if (&a == &b) continue;
            EXPECT_FALSE(a.filter == b.filter && a.name == b.name) << a.name;
        }
        // These names are kept for the encoder's presets and for auto, which --preset refuses or
        // treats specially, as PresetRefusal shows.
        for (std::string_view encoder : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow",
                                         "slower", "veryslow", "placebo", "auto"})
            EXPECT_NE(a.name, encoder);
        // psnr must beat noisy_psnr, and the time must be positive; --list prints the PSNR.
        EXPECT_GT(a.psnr, a.noisy_psnr) << a.filter << " " << a.name << " must improve on the noisy pictures";
        EXPECT_GT(a.ms_per_frame, 0.0) << a.filter << " " << a.name;
    }
}

// Past 16 shifted grids tessolve's result darkens (each grid's rounding in
// the editor's arithmetic takes about half a unit a plane) and loses PSNR,
// so no preset may ask for more.
TEST(PresetTable, TessolvePresetsUseAtMostSixteenShifts) {
    for (const FilterPreset& preset : AllPresets()) {
        if (preset.filter != "tessolve") continue;
        // The setting is found by its alias, so a preset that omits n-shift fails here instead of
        // quietly taking a default.
        const auto shifts = std::find_if(preset.settings.begin(), preset.settings.end(),
                                         [](const PresetSetting& s) { return s.alias == "n-shift"; });
        ASSERT_NE(shifts, preset.settings.end()) << preset.name << " must set n-shift";
        EXPECT_GE(shifts->value, 1) << preset.name;
        EXPECT_LE(shifts->value, 16) << preset.name;
    }
}

// Each of the 95 printable glyphs becomes a string of '#' and '.' over the glyph grid and is
// compared with all glyphs before it.
TEST(BitmapFont, DrawsEachPrintableCharacterDistinctly) {
    std::vector<std::string> seen;
    for (char c = 0x20; c <= 0x7E; ++c) {
        std::string bits;
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) bits += GlyphInk(c, x, y) ? '#' : '.';
        EXPECT_EQ(std::count(seen.begin(), seen.end(), bits), 0) << "'" << c << "' looks like another glyph";
        // Only the space may be without ink.
        EXPECT_EQ(bits.find('#') == std::string::npos, c == ' ') << "'" << c << "'";
        seen.push_back(bits);
    }
    // Outside ASCII: the question mark.
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x) EXPECT_EQ(GlyphInk('\x80', x, y), GlyphInk('?', x, y));
}

TEST(BitmapFont, RendersTextGlyphByGlyphAtScale) {
    const TextMask mask = RenderText("a=1", 2);
    // Each glyph takes kGlyphAdvance columns, but the last column of the final advance is dropped;
    // at scale 2 every glyph pixel becomes a 2x2 square.
    ASSERT_EQ(mask.width, (3 * kGlyphAdvance - 1) * 2);
    ASSERT_EQ(mask.height, kGlyphHeight * 2);
    const std::string text = "a=1";
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            // A mask pixel maps back to its glyph by x / (2 * kGlyphAdvance), to the column inside
            // the advance by x / 2 % kGlyphAdvance and to the glyph row by y / 2.
            const int glyph = x / (2 * kGlyphAdvance);
            const int gx = x / 2 % kGlyphAdvance;
            // Columns of the advance past kGlyphWidth are spacing and never carry ink.
            const bool ink = gx < kGlyphWidth && GlyphInk(text[static_cast<size_t>(glyph)], gx, y / 2);
            EXPECT_EQ(mask.at(x, y), ink) << x << "," << y;
        }
    // Empty text gives an empty mask.
    EXPECT_EQ(RenderText("", 1).width, 0);
}

// The name serves both for the control and for the label, which reads "name=value".
SweepAxis Axis(const char* name, int index, std::vector<int32_t> values) {
    return SweepAxis{ControlInfo{ControlInfo::Kind::Track, index, name, 0, 0, 1000}, name, std::move(values)};
}

TEST(ContactSheetLayout, PutsTheSourceFirstInEachRowAndTheFirstControlAcross) {
    // Cells are 40 pixels wide with pictures 30 high; one source column plus three strength values
    // give 4 columns, and the two radius values give 2 rows.
    const SheetLayout layout = PlanSheet({Axis("strength", 0, {0, 50, 100}), Axis("radius", 3, {1, 3})}, 40, 30);
    // "strength=50 radius=1" is wider than 40 pixels: one setting a line.
    EXPECT_EQ(layout.label_height, 2 + 9 * 2);
    EXPECT_EQ(layout.columns, 4);
    EXPECT_EQ(layout.rows, 2);
    // A 6-pixel margin leads and follows each cell: 6 + 4 * 46 = 190 wide, and with two label
    // lines of 20 pixels 6 + 2 * (20 + 30 + 6) = 118 high.
    EXPECT_EQ(layout.width, 6 + 4 * (40 + 6));
    EXPECT_EQ(layout.height, 6 + 2 * (20 + 30 + 6));
    ASSERT_EQ(layout.cells.size(), 8u);
    // Cells go row by row; source cells carry no values, and each other cell lists one value per
    // axis in axis order.
    const std::vector<std::vector<int32_t>> values = {{}, {0, 1}, {50, 1}, {100, 1}, {}, {0, 3}, {50, 3}, {100, 3}};
    for (size_t i = 0; i < 8; ++i) {
        const SheetCell& cell = layout.cells[i];
        EXPECT_EQ(cell.source, i % 4 == 0) << i;
        EXPECT_EQ(cell.values, values[i]) << i;
        EXPECT_EQ(cell.x, 6 + static_cast<int32_t>(i % 4) * 46) << i;
        EXPECT_EQ(cell.y, 6 + static_cast<int32_t>(i / 4) * 56) << i;
        // The picture sits directly under the label, label_height below the cell's top.
        EXPECT_EQ(cell.picture_y, cell.y + 20) << i;
    }
    EXPECT_EQ(layout.cells[6].label_lines, (std::vector<std::string>{"strength=50", "radius=3"}));
    EXPECT_EQ(layout.cells[4].label_lines, (std::vector<std::string>{"source"}));
    // Wide enough: one line.
    EXPECT_EQ(PlanSheet({Axis("strength", 0, {50}), Axis("radius", 3, {1})}, 200, 30).cells[1].label_lines,
              (std::vector<std::string>{"strength=50 radius=1"}));
}

TEST(ContactSheetLayout, ListsFurtherControlsDownInReadingOrder) {
    const SheetLayout layout =
        PlanSheet({Axis("a", 0, {1, 2}), Axis("b", 1, {3, 4}), Axis("c", 2, {5, 6, 7})}, 100, 10);
    // Two values of the first control plus the source give 3 columns; the 2 values of b times the
    // 3 of c give 6 rows.
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.rows, 6);
    std::vector<std::vector<int32_t>> down;
    for (int row = 0; row < 6; ++row) {
        const SheetCell& first = layout.cells[static_cast<size_t>(row * 3 + 1)];
        down.push_back({first.values[1], first.values[2]});
        EXPECT_EQ(first.values[0], 1);
        EXPECT_EQ(layout.cells[static_cast<size_t>(row * 3 + 2)].values[0], 2);
    }
    // Down the rows b changes fastest and c slowest, like reading a table row by row.
    EXPECT_EQ(down, (std::vector<std::vector<int32_t>>{{3, 5}, {4, 5}, {3, 6}, {4, 6}, {3, 7}, {4, 7}}));
}

TEST(ContactSheetCrop, DefaultsToTheMostDetailedWindow) {
    // The pitch of 608 is wider than the 600 columns, so the crop must not read the padding as
    // picture.
    YcImage picture(600, 400, 608);
    for (int32_t y = 0; y < 400; ++y) std::fill_n(picture.row(y), 600, PixelYC{2048, 0, 0});
    // A checkerboard patch of 100x80 at (400, 290): the only detail.
    for (int32_t y = 290; y < 370; ++y)
        for (int32_t x = 400; x < 500; ++x) picture.row(y)[x].y = ((x + y) % 2) ? 3000 : 1000;
    const CropRect crop = DetailedCrop(picture);
    // The window is fixed at 256x256; holding the whole patch means x between 244 and 400 and y
    // between 114 and 290.
    EXPECT_EQ(crop.width, 256);
    EXPECT_EQ(crop.height, 256);
    EXPECT_LE(crop.x, 400);
    EXPECT_GE(crop.x + crop.width, 500);
    EXPECT_LE(crop.y, 290);
    EXPECT_GE(crop.y + crop.height, 370);
    // Smaller pictures are taken whole.
    const CropRect whole = DetailedCrop(YcImage(100, 50, 128));
    EXPECT_EQ((std::vector<int32_t>{whole.x, whole.y, whole.width, whole.height}),
              (std::vector<int32_t>{0, 0, 100, 50}));
}

// ---- ycfilter --preset over raw frames

class PresetCli : public ::testing::Test {
protected:
    // Each test gets its own fresh directory; every command runs in it and writes there.
    void SetUp() override { dir_ = yc::testing::FreshScratchDir(); }
    fs::path WriteFrame(const std::string& name, const YcImage& image) {
        // StorePacked drops the row padding, so the buffer holds exactly width times height
        // pixels.
        std::vector<PixelYC> packed(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
        image.StorePacked(packed.data());
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size() * 6));
        return path;
    }
    testing::CommandResult Ycf(const std::string& args) {
        // The binary comes from YCFILTER_PATH and runs with the scratch directory as its working
        // directory.
        return testing::RunCommand(std::string(YCFILTER_PATH) + " " + args, dir_);
    }
    // Runs FILTER over `input` with `args` into OUT; returns the frames written.
    std::string Filter(const std::string& filter, const std::string& args, const fs::path& input,
                       const std::string& out, std::string* err = nullptr) {
        const auto r =
            Ycf(filter + " --overwrite " + args + " --size 96x64 " + input.string() + " " + (dir_ / out).string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (err) *err = r.err;
        // The result is the output file's bytes, so runs are compared byte for byte.
        return testing::Slurp(dir_ / out);
    }
    // Spelling out a preset's settings as --set options gives a run that must match the named
    // preset exactly.
    static std::string Sets(const FilterPreset& preset) {
        std::string args;
        for (const PresetSetting& setting : preset.settings)
            args += " --set " + std::string(setting.alias) + "=" + std::to_string(setting.value);
        return args;
    }
    fs::path dir_;
};

TEST_F(PresetCli, AppliesThePresetThenEverySetOverridesIt) {
    // 160 working units of noise give every preset something to remove.
    const fs::path in = WriteFrame("in.yc", WithNoise(SmoothPicture(96, 64), 160, 1));
    for (std::string_view filter : {"velmar", "tessolve"}) {
        // Index 2 needs at least three automatic presets per filter.
        const FilterPreset& preset = *AutomaticPresets(filter)[2];  // not the defaults
        const std::string f(filter);
        const std::string named = Filter(f, "--preset " + std::string(preset.name), in, f + "_named.yc");
        EXPECT_EQ(named, Filter(f, Sets(preset), in, f + "_set.yc")) << filter;
        // The preset must differ from the filter's defaults, or the comparison above would prove
        // nothing.
        EXPECT_NE(named, Filter(f, "", in, f + "_defaults.yc")) << filter;
        // The strength control exists in both; 0 leaves (nearly) everything as it was.
        const std::string overridden =
            Filter(f, "--set strength=0 --preset " + std::string(preset.name), in, f + "_over.yc");
        EXPECT_EQ(overridden, Filter(f, Sets(preset) + " --set strength=0", in, f + "_over_set.yc")) << filter;
        // Strength 0 must still change the output, so the override takes effect.
        EXPECT_NE(overridden, named) << filter;
    }
}

TEST_F(PresetCli, AutoLeavesACleanTexturedSourceUntouched) {
    // The first texture, the diagonal weave, with no noise at all.
    const fs::path in = WriteFrame("in.yc", TexturedPicture(96, 64, kTextures[0].luma));
    const std::string source = testing::Slurp(in);
    for (std::string_view filter : {"velmar", "tessolve", "drovane"}) {
        const std::string f(filter);
        std::string err;
        // Auto must give back the input byte for byte and say so on exactly one stderr line.
        EXPECT_EQ(Filter(f, "--preset auto", in, f + "_auto.yc", &err), source) << filter;
        EXPECT_NE(err.find("left untouched"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // faint must change the same picture, so the untouched output comes from auto's choice and
        // not from a filter that does nothing.
        EXPECT_NE(Filter(f, "--preset faint", in, f + "_faint.yc"), source) << filter << " must filter it otherwise";
    }
}

// A black picture says nothing about the noise: the first picture with
// content decides, and the black one before it passes unfiltered.
TEST_F(PresetCli, AutoWaitsForTheFirstPictureWithContent) {
    YcImage black(96, 64, DefaultPitch(96));
    for (int32_t y = 0; y < 64; ++y) std::fill_n(black.row(y), 96, PixelYC{0, 0, 0});
    // One black frame, then two frames with 10 levels of noise drawn with different seeds.
    const std::vector<YcImage> pictures = {black, WithNoise(SmoothPicture(96, 64), LumaSigma(10), 21),
                                           WithNoise(SmoothPicture(96, 64), LumaSigma(10), 22)};
    std::string frames;
    // Each frame goes through the same f.yc, overwritten each time, and its bytes are appended;
    // in.yc is their concatenation.
    for (size_t i = 0; i < pictures.size(); ++i) frames += testing::Slurp(WriteFrame("f.yc", pictures[i]));
    std::ofstream(dir_ / "in.yc", std::ios::binary) << frames;
    // 96 * 64 * 6 = 36864 bytes a frame.
    const size_t frame_bytes = 96 * 64 * 6;
    for (std::string_view filter : {"velmar", "tessolve"}) {
        const std::string f(filter);
        std::string err;
        const std::string automatic = Filter(f, "--preset auto", dir_ / "in.yc", f + "_auto.yc", &err);
        const std::string named = Filter(f, "--preset moderate", dir_ / "in.yc", f + "_named.yc");
        ASSERT_EQ(automatic.size(), 3 * frame_bytes) << err;
        // The black frame comes out as it went in, before any preset is chosen.
        EXPECT_EQ(automatic.substr(0, frame_bytes), frames.substr(0, frame_bytes)) << filter;
        // Frames two and three match moderate, so moderate is the preset for 10 levels in both
        // filters.
        EXPECT_EQ(automatic.substr(frame_bytes), named.substr(frame_bytes)) << filter << ": " << err;
        // Frames are counted from 1 in the message.
        EXPECT_NE(err.find("noise of frame 2, the first with content"), std::string::npos) << err;
        EXPECT_NE(err.find("preset moderate "), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Too small for a confident estimate, but not empty: it decides at once and
// says that it rests on few blocks.
TEST_F(PresetCli, AutoDecidesOnASmallPictureAtOnce) {
    // 40x40 holds 5 x 5 = 25 whole 8x8 blocks, matching the count in the expected message.
    const fs::path in = WriteFrame("in.yc", WithNoise(SmoothPicture(40, 40), LumaSigma(10), 31));
    for (std::string_view filter : {"velmar", "tessolve"}) {
        const std::string f(filter);
        // Filter fixes the size at 96x64, so this run passes 40x40 itself.
        auto run = [&](const std::string& preset, const std::string& out) {
            const auto r = Ycf(f + " --overwrite --preset " + preset + " --size 40x40 " + in.string() + " " +
                               (dir_ / out).string());
            EXPECT_EQ(r.exit_code, 0) << r.err;
            return std::make_pair(testing::Slurp(dir_ / out), r.err);
        };
        const auto [automatic, err] = run("auto", "auto.yc");
        // The message says the first frame, not a frame number, when the first frame decides.
        EXPECT_NE(err.find("noise of the first frame"), std::string::npos) << err;
        EXPECT_NE(err.find("25 flattest 8x8 blocks: low confidence"), std::string::npos) << err;
        EXPECT_NE(err.find("preset moderate "), std::string::npos) << err;
        EXPECT_EQ(automatic, run("moderate", "named.yc").first) << filter;
    }
}

TEST_F(PresetCli, AutoPicksThePresetForTheMeasuredNoise) {
    for (std::string_view filter : {"velmar", "tessolve"}) {
        for (const FilterPreset* preset : AutomaticPresets(filter)) {
            const double luma_sigma = LumaSigma(preset->sigma);
            // The same seed serves every preset; only the deviation changes.
            const fs::path in = WriteFrame("in.yc", WithNoise(SmoothPicture(96, 64), luma_sigma, 3));
            const std::string f(filter);
            std::string err;
            const std::string automatic = Filter(f, "--preset auto", in, "auto.yc", &err);
            // The trailing space keeps one preset's name from matching a longer one that starts
            // with it.
            EXPECT_NE(err.find("preset " + std::string(preset->name) + " "), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(automatic, Filter(f, "--preset " + std::string(preset->name), in, "named.yc"))
                << filter << " " << preset->name;
            // --set still wins over the preset chosen at the first frame.
            EXPECT_EQ(Filter(f, "--preset auto --set strength=1", in, "auto_set.yc"),
                      Filter(f, Sets(*preset) + " --set strength=1", in, "named_set.yc"))
                << filter << " " << preset->name;
        }
    }
}

// drovane's noise level follows the estimate itself rather than the
// preset's sigma: for noise on and between the presets' sigmas, auto sets
// its sigma control (tenths of a level) close to the deviation added, on top
// of the preset chosen, and --set still wins over both.
class AutoNoiseLevel : public PresetCli, public ::testing::WithParamInterface<double> {};

TEST_P(AutoNoiseLevel, SetsDrovanesSigmaCloseToTheNoiseAdded) {
    // Large enough for the estimate to rest on 76 flat blocks, within 10 %.
    const double truth = GetParam();
    // 256x192 gives 32 x 24 = 768 blocks; the seed is the level times 13, truncated, for example
    // 32 for 2.5.
    const fs::path in =
        WriteFrame("in.yc", WithNoise(SmoothPicture(256, 192), LumaSigma(truth), static_cast<uint32_t>(truth * 13)));
    auto run = [&](const std::string& args, const std::string& out, std::string* err = nullptr) {
        const auto r =
            Ycf("drovane --overwrite " + args + " --size 256x192 " + in.string() + " " + (dir_ / out).string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (err) *err = r.err;
        return testing::Slurp(dir_ / out);
    };
    std::string err;
    const std::string automatic = run("--preset auto", "auto.yc", &err);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // ": preset " is 9 characters long, and the name runs from its end to the next space.
    const size_t named_at = err.find(": preset ");
    const size_t level_at = err.find(" with sigma=");
    ASSERT_NE(named_at, std::string::npos) << err;
    ASSERT_NE(level_at, std::string::npos) << err;
    const std::string name = err.substr(named_at + 9, err.find(' ', named_at + 9) - named_at - 9);
    // " with sigma=" is 12 characters long; stoi reads the integer after it, the level in tenths.
    const int32_t level = std::stoi(err.substr(level_at + 12));
    EXPECT_NEAR(level / 10.0, truth, 0.1 * truth) << err;
    const FilterPreset* preset = nullptr;
    for (const FilterPreset* candidate : AutomaticPresets("drovane"))
        if (candidate->name == name) preset = candidate;
    ASSERT_NE(preset, nullptr) << err;
    // The preset named must be the one ChoosePreset gives for the level that auto sets.
    EXPECT_EQ(preset, &ChoosePreset("drovane", level / 10.0)) << err;
    const std::string sigma = " --set sigma=" + std::to_string(level);
    // Auto equals the preset's settings with its sigma control replaced by the level.
    EXPECT_EQ(automatic, run(Sets(*preset) + sigma, "named.yc")) << err;
    // The first setting is compared with the level; when they differ, the preset alone must give
    // other output.
    if (level != preset->settings.front().value) {
        EXPECT_NE(automatic, run(Sets(*preset), "preset_only.yc")) << err;
    }
    // An explicit sigma=7 overrides both the preset and the level auto would set.
    EXPECT_EQ(run("--preset auto --set sigma=7", "auto_set.yc"), run(Sets(*preset) + " --set sigma=7", "named_set.yc"))
        << err;
}

INSTANTIATE_TEST_SUITE_P(Levels, AutoNoiseLevel, ::testing::Values(2.5, 4.0, 7.0, 10.0, 14.0, 20.0, 30.0, 45.0));

// The level --preset auto sets: the estimate in the control's units, rounded,
// held within the control's range.
TEST(AutoNoiseLevelValue, RoundsTheEstimateIntoTheControlsRange) {
    // Only drovane has a noise level control; the other two filters return null.
    const NoiseLevelControl* level = NoiseLevelControlOf("drovane");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(NoiseLevelControlOf("velmar"), nullptr);
    EXPECT_EQ(NoiseLevelControlOf("tessolve"), nullptr);
    const ControlInfo control{ControlInfo::Kind::Track, 0, "sigma", 100, 0, 500};
    // Values are tenths rounded, then clamped to 0..500: 2.04 gives 20.4 and 20, 2.06 gives 21,
    // 12.349 gives 123, 49.96 rounds up to 500, 50.04 and 180 are held at 500, and -1 at 0.
    const std::pair<double, int32_t> cases[] = {{0.0, 0},     {2.04, 20},   {2.06, 21},   {12.349, 123},
                                                {49.96, 500}, {50.04, 500}, {180.0, 500}, {-1.0, 0}};
    for (const auto& [sigma, value] : cases) EXPECT_EQ(NoiseLevelValue(*level, control, sigma), value) << sigma;
}

struct Refusal {
    const char* args;
    const char* message;
};

class PresetRefusal : public PresetCli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PresetRefusal, NamesTheProblemInOneLineAndWritesNothing) {
    const fs::path in = WriteFrame("in.yc", SmoothPicture(96, 64));
    // No --overwrite, and the output file does not exist beforehand, so any file found afterwards
    // was written by this run.
    const auto r =
        Ycf(std::string(GetParam().args) + " --size 96x64 " + in.string() + " " + (dir_ / "out.yc").string());
    EXPECT_EQ(r.exit_code, 1);
    // rfind at position 0 checks that the message starts with the program's prefix.
    EXPECT_EQ(r.err.rfind("ycfilter: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // A refused run must leave no output file, not even an empty one.
    EXPECT_FALSE(fs::exists(dir_ / "out.yc"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, PresetRefusal,
    ::testing::Values(Refusal{"velmar --preset nosuch", "unknown preset 'nosuch' for Ostrel: the presets are auto, "},
                      Refusal{"tessolve --preset medium", "encoder's preset: give it as --encoder-preset medium"},
                      Refusal{"velmar --preset ultrafast", "--encoder-preset ultrafast"},
                      Refusal{"tessolve --preset placebo", "--encoder-preset placebo"},
                      Refusal{"velmar --preset light --set nosuch=1", "unknown control 'nosuch'"}));

// --list must print a presets heading and, after it, a line for every preset of the filter.
TEST_F(PresetCli, ListShowsEveryPresetWithItsSigmaPsnrAndTime) {
    for (std::string_view filter : {"velmar", "tessolve", "drovane"}) {
        const auto r = Ycf(std::string(filter) + " --list");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const size_t heading = r.out.find("presets (--preset NAME");
        ASSERT_NE(heading, std::string::npos) << r.out;
        for (const FilterPreset& preset : AllPresets()) {
            if (preset.filter != filter) continue;
            char psnr[16];
            // PSNR is matched as printed with two decimals.
            std::snprintf(psnr, sizeof psnr, "%.2f", preset.psnr);
            std::string start(1, '\n');
            // A newline before the name and a space after it make the name start its own line and
            // keep it from matching a longer name.
            start.append(preset.name).push_back(' ');
            const size_t line = r.out.find(start, heading);
            ASSERT_NE(line, std::string::npos) << preset.name << "\n" << r.out;
            // Only that one line is searched for the PSNR and the first setting.
            const std::string text = r.out.substr(line + 1, r.out.find('\n', line + 1) - line - 1);
            EXPECT_NE(text.find(psnr), std::string::npos) << text;
            const PresetSetting& first = preset.settings.front();
            EXPECT_NE(text.find(std::string(first.alias) + "=" + std::to_string(first.value)), std::string::npos)
                << text;
        }
    }
}

}  // namespace
}  // namespace yc
