// The fast ColourConverter against the straightforward one it replaced
// (ReferenceColourConverter): bit for bit, in both directions, for every
// pixel-format layout it reads directly or through FFmpeg's line functions,
// at odd and tiny sizes, all ranges, sitings and matrices, on 1..8 threads
// and with every instruction-set variant of its row loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colour/conversion_rows.h"
#include "tests/support/frame_components.h"
#include "tests/support/reference_colour_converter.h"
#include "tools/media/conversion/colour_conversion.h"

namespace yc {
namespace {

using testing::ComponentSize;
using testing::ReadComponent;

// Lets unique_ptr release frames through av_frame_free, which takes the address of the pointer it
// frees, so the pointer cannot be handed to it directly.
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Rows of each plane of a frame of this format.
int PlaneRows(const AVPixFmtDescriptor* desc, int plane, int height) {
    // Planes 1 and 2 carry subsampled chroma only in non-RGB formats. For example, in YUV420P at
    // height 5, chroma gets AV_CEIL_RSHIFT(5, 1) = 3 rows. NV12's interleaved chroma plane is
    // halved the same way. GBRP's planes 1 and 2, and any alpha plane 3, keep full height.
    const bool chroma_plane = (plane == 1 || plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    return chroma_plane ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
}

// A frame whose every byte (padding included) is `fill`.
FramePtr AllocFrame(AVPixelFormat format, int width, int height, uint8_t fill) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Fills linesize × rows bytes, so the alignment padding at each row's end is filled too. The
    // loop stops at the first absent plane.
    for (int p = 0; p < 4 && frame->data[p]; ++p)
        std::memset(frame->data[p], fill, static_cast<size_t>(frame->linesize[p]) * PlaneRows(desc, p, height));
    return frame;
}

enum class Content { kRandom, kZero, kMax, kAlternating };
// Names contents in failure messages. The return after the switch covers values outside the enum.
const char* ContentName(Content content) {
    switch (content) {
        case Content::kRandom: return "random";
        case Content::kZero: return "zero";
        case Content::kMax: return "max";
        case Content::kAlternating: return "alternating";
    }
    return "?";
}
constexpr Content kContents[] = {Content::kRandom, Content::kZero, Content::kMax, Content::kAlternating};

// Random bytes fill every bit, including those FFmpeg masks off; all-zero
// and all-one bytes give the smallest and largest code of every component;
// alternating puts 0 and the largest code on neighbouring samples.
FramePtr SourceFrame(AVPixelFormat format, int width, int height, Content content, uint32_t seed) {
    // kMax starts from 0xff so every bit, padding included, is set. kZero and kAlternating start
    // from zero.
    FramePtr frame = AllocFrame(format, width, height, content == Content::kMax ? 0xff : 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (content == Content::kRandom) {
        // Seeded per call, so a failing case is reproduced by its seed.
        std::mt19937 rng(seed);
        for (int p = 0; p < 4 && frame->data[p]; ++p) {
            const size_t size = static_cast<size_t>(frame->linesize[p]) * PlaneRows(desc, p, height);
            for (size_t i = 0; i < size; ++i) frame->data[p][i] = static_cast<uint8_t>(rng());
        }
    } else if (content == Content::kAlternating) {
        for (int c = 0; c < desc->nb_components; ++c) {
            const auto [w, h] = ComponentSize(desc, c, width, height);
            // Largest code of this component, e.g. depth 10 gives 1023.
            const uint16_t max = static_cast<uint16_t>((1u << desc->comp[c].depth) - 1u);
            std::vector<uint16_t> line(static_cast<size_t>(w));
            for (int y = 0; y < h; ++y) {
                // A checkerboard offset by component index, so neighbouring samples of a component
                // alternate and so do different components at the same position.
                for (int x = 0; x < w; ++x) line[static_cast<size_t>(x)] = (x + y + c) % 2 ? max : 0;
                // Writes 16-bit samples through FFmpeg's line writer, which handles big-endian,
                // bit-field and packed layouts. These formats need it because they cannot be set
                // by plain byte writes.
                av_write_image_line2(line.data(), frame->data, frame->linesize, desc, 0, y, c, w, 2);
            }
        }
    }
    return frame;
}

// Host pictures: random over the whole int16_t range, random within the
// nominal range (where rounding rather than clamping decides), and the
// extremes, including -32768 and 32767 side by side.
enum class HostContent { kWild, kNominal, kLowest, kHighest, kAlternating };
constexpr HostContent kHostContents[] = {HostContent::kWild, HostContent::kNominal, HostContent::kLowest,
                                         HostContent::kHighest, HostContent::kAlternating};

YcImage HostImage(int width, int height, HostContent content, uint32_t seed) {
    // Pitch is width + 3, and the loop below fills all pitch columns. The columns past the width
    // therefore hold content too, and a converter that reads them would change its result.
    YcImage image(width, height, width + 3);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> wild(-32768, 32767), luma(-200, 4300), chroma(-2200, 2200);
    for (int y = 0; y < height; ++y) {
        PixelYC* row = image.row(y);
        for (int x = 0; x < image.pitch(); ++x) {
            PixelYC& p = row[x];
            switch (content) {
                case HostContent::kWild:
                    p = {static_cast<int16_t>(wild(rng)), static_cast<int16_t>(wild(rng)),
                         static_cast<int16_t>(wild(rng))};
                    break;
                case HostContent::kNominal:
                    p = {static_cast<int16_t>(luma(rng)), static_cast<int16_t>(chroma(rng)),
                         static_cast<int16_t>(chroma(rng))};
                    break;
                case HostContent::kLowest: p = {-32768, -32768, -32768}; break;
                case HostContent::kHighest: p = {32767, 32767, 32767}; break;
                case HostContent::kAlternating: {
                    // Uses -32767 rather than -32768 so that -a stays representable: negating
                    // -32767 gives 32767, while negating -32768 would overflow int16_t.
                    const int16_t a = (x + y) % 2 ? int16_t{32767} : int16_t{-32767};
                    p = {a, static_cast<int16_t>(-a), a};
                    break;
                }
            }
        }
    }
    return image;
}

// The registry rows this processor runs.
std::vector<int> Variants() {
    std::vector<int> variants;
    // Keeps registry indices in registry order, dropping those whose instruction set this
    // processor lacks.
    for (int row = 0; row < ConversionRowVariants().size(); ++row)
        if (ConversionRowVariants().supported(row)) variants.push_back(row);
    return variants;
}

// The row the converter picks by itself: the last one this processor runs.
int FastestVariant() { return Variants().back(); }

// The settings the conversion of a format depends on: both ranges, every
// siting where chroma is subsampled, and each matrix (in turn across the
// siting and range pairs when there are more of those than matrices).
std::vector<ColourTraits> AllTraits(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Grey and YA8 have at most two components and RGB formats are never subsampled, so only true
    // subsampled YUV layouts take the siting loop.
    const bool subsampled = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components > 2 &&
                            (desc->log2_chroma_w > 0 || desc->log2_chroma_h > 0);
    const ColourMatrix matrices[] = {ColourMatrix::Bt601, ColourMatrix::Bt709, ColourMatrix::Bt2020};
    std::vector<ColourTraits> all;
    if (!subsampled) {
        for (bool full : {false, true})
            for (ColourMatrix matrix : matrices) all.push_back({format, matrix, full, AVCHROMA_LOC_LEFT});
        return all;
    }
    int turn = 0;
    for (bool full : {false, true})
        for (AVChromaLocation siting : {AVCHROMA_LOC_LEFT, AVCHROMA_LOC_CENTER, AVCHROMA_LOC_TOPLEFT, AVCHROMA_LOC_TOP,
                                        AVCHROMA_LOC_BOTTOMLEFT, AVCHROMA_LOC_BOTTOM})
            all.push_back({format, matrices[turn++ % 3], full, siting});
    return all;
}

std::string Describe(const ColourTraits& t, int threads, int variant) {
    // Used only in failure messages. Matrix and siting appear as their integer values.
    return std::string(av_get_pix_fmt_name(t.format)) + (t.full_range ? " full" : " limited") + " matrix " +
           std::to_string(static_cast<int>(t.matrix)) + " siting " + std::to_string(t.siting) + " threads " +
           std::to_string(threads) + " " + ConversionRowVariants().isa(variant).name;
}

// Each variant on one thread and on three (uneven bands); the fastest also
// on two and eight.
std::vector<std::pair<int, int>> Runs() {
    std::vector<std::pair<int, int>> runs;
    // Pairs are (threads, variant). With V supported variants this yields 2V + 2 runs.
    for (int variant : Variants())
        for (int threads : {1, 3}) runs.push_back({threads, variant});
    for (int threads : {2, 8}) runs.push_back({threads, FastestVariant()});
    return runs;
}

struct VariantCase {
    AVPixelFormat format;
    int width;
    int height;
};

// Gives test names such as "yuv420p_17x9".
std::string CaseName(const ::testing::TestParamInfo<VariantCase>& info) {
    std::string name = av_get_pix_fmt_name(info.param.format);
    return name + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class ConverterMatchesReference : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ConverterMatchesReference, ToHost) {
    const VariantCase& c = GetParam();
    uint32_t seed = 1;
    // Each seed is used once across traits and contents, so every source frame differs and a
    // failure names one seed-determined input.
    for (const ColourTraits& traits : AllTraits(c.format)) {
        ReferenceColourConverter reference(traits, c.width, c.height);
        std::vector<std::unique_ptr<ColourConverter>> fast;
        std::vector<std::string> names;
        for (auto [threads, variant] : Runs()) {
            // Converters are built once per traits setting and reused for all four contents. Any
            // state one ToHost call leaves behind is then seen by the next.
            fast.push_back(std::make_unique<ColourConverter>(traits, c.width, c.height, threads));
            fast.back()->UseRows(ConversionRowVariants().kernels(variant));
            names.push_back(Describe(traits, threads, variant));
        }
        for (Content content : kContents) {
            FramePtr source = SourceFrame(c.format, c.width, c.height, content, seed++);
            YcImage expected(c.width, c.height, c.width + 3);
            // The reference converts once per source, and every fast run must match that result
            // byte for byte.
            reference.ToHost(*source, expected);
            for (size_t k = 0; k < fast.size(); ++k) {
                // As an image used again holds an earlier frame: nothing of
                // it may show through.
                YcImage actual(c.width, c.height, c.width + 3);
                for (int y = 0; y < c.height; ++y)
                    std::fill(actual.row(y), actual.row(y) + c.width, PixelYC{-1234, 2345, -3456});
                fast[k]->ToHost(*source, actual);
                for (int y = 0; y < c.height; ++y)
                    ASSERT_EQ(std::memcmp(expected.row(y), actual.row(y), sizeof(PixelYC) * c.width), 0)
                        << names[k] << " " << ContentName(content) << " row " << y;
            }
        }
    }
}

TEST_P(ConverterMatchesReference, FromHost) {
    const VariantCase& c = GetParam();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(c.format);
    // Starts at 1000, so host pictures are not produced from the seeds the ToHost test uses.
    uint32_t seed = 1000;
    for (const ColourTraits& traits : AllTraits(c.format)) {
        ReferenceColourConverter reference(traits, c.width, c.height);
        std::vector<std::unique_ptr<ColourConverter>> fast;
        std::vector<std::string> names;
        for (auto [threads, variant] : Runs()) {
            fast.push_back(std::make_unique<ColourConverter>(traits, c.width, c.height, threads));
            fast.back()->UseRows(ConversionRowVariants().kernels(variant));
            names.push_back(Describe(traits, threads, variant));
        }
        for (HostContent content : kHostContents) {
            const YcImage image = HostImage(c.width, c.height, content, seed++);
            // Expected and actual start from different fill bytes (0x5a and 0xa5). Any byte,
            // padding included, that only one converter writes therefore shows up as a difference.
            FramePtr expected = AllocFrame(c.format, c.width, c.height, 0x5a);
            reference.FromHost(image, *expected);
            for (size_t k = 0; k < fast.size(); ++k) {
                // Stale bytes everywhere, padding included, must be cleared as the reference clears them.
                FramePtr actual = AllocFrame(c.format, c.width, c.height, 0xa5);
                fast[k]->FromHost(image, *actual);
                for (int p = 0; p < 4 && expected->data[p]; ++p) {
                    // The byte comparison spans linesize × rows, so both frames must have the same
                    // row layout first.
                    ASSERT_EQ(expected->linesize[p], actual->linesize[p]);
                    const size_t size = static_cast<size_t>(expected->linesize[p]) * PlaneRows(desc, p, c.height);
                    // ASSERT stops at the first differing plane and reports the run, host content
                    // and plane.
                    ASSERT_EQ(std::memcmp(expected->data[p], actual->data[p], size), 0)
                        << names[k] << " host content " << static_cast<int>(content) << " plane " << p;
                }
            }
        }
    }
}

// 28 formats × 5 sizes gives 140 cases.
std::vector<VariantCase> AllCases() {
    // Planar 8-bit and 9..16-bit little-endian, semi-planar, packed, grey,
    // RGB, alpha; and layouts read through FFmpeg's line functions:
    // big-endian, bit fields sharing bytes, 32-bit words.
    const AVPixelFormat formats[] = {
        AV_PIX_FMT_YUV420P,     AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV444P,     AV_PIX_FMT_YUV420P10LE,
        AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV420P16LE, AV_PIX_FMT_NV12,
        AV_PIX_FMT_NV21,        AV_PIX_FMT_P010LE,      AV_PIX_FMT_GRAY8,       AV_PIX_FMT_GRAY16LE,
        AV_PIX_FMT_RGB24,       AV_PIX_FMT_GBRP,        AV_PIX_FMT_RGB48LE,     AV_PIX_FMT_RGBA,
        AV_PIX_FMT_YUVA420P,    AV_PIX_FMT_YUV440P,     AV_PIX_FMT_YUV410P,     AV_PIX_FMT_YUV411P,
        AV_PIX_FMT_YUYV422,     AV_PIX_FMT_BGR0,        AV_PIX_FMT_YA8,         AV_PIX_FMT_GBRAP10LE,
        AV_PIX_FMT_YUV420P10BE, AV_PIX_FMT_RGB565LE,    AV_PIX_FMT_X2RGB10LE,   AV_PIX_FMT_GRAY10BE,
    };
    // Odd sizes exercise ceiling-rounded chroma sizes, e.g. 3x5 in YUV420P gives 2x3 chroma. 1x1
    // is the smallest frame. A height of 3 has fewer rows than the 8-thread runs have threads.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 5}, {17, 9}, {33, 18}, {1921, 3}};
    std::vector<VariantCase> cases;
    for (AVPixelFormat format : formats)
        for (auto [w, h] : sizes) cases.push_back({format, w, h});
    return cases;
}

// Each case runs both ToHost and FromHost under every traits setting and run.
INSTANTIATE_TEST_SUITE_P(Formats, ConverterMatchesReference, ::testing::ValuesIn(AllCases()), CaseName);

// The rounding of the row loops against floor(v + 0.5) and clamping, for
// values where truncation, halves, signed zeros and clamping decide.
class RowRounding : public ::testing::TestWithParam<int> {};

std::vector<double> RoundingValues() {
    // Half-way values of both signs, the neighbours of the int16_t and 10- and 16-bit limits,
    // denormal-sized and huge magnitudes, and both infinities. No NaN is included.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  0.49999999999999994,
                                  -0.49999999999999994,
                                  1.5,
                                  -1.5,
                                  2.5,
                                  -2.5,
                                  -1.0,
                                  -0.99,
                                  1e-300,
                                  -1e-300,
                                  32766.5,
                                  32767.0,
                                  32767.49,
                                  32767.5,
                                  32768.0,
                                  32768.5,
                                  1e9,
                                  1e300,
                                  -32767.5,
                                  -32768.0,
                                  -32768.5,
                                  -32769.0,
                                  -32769.5,
                                  -1e9,
                                  -1e300,
                                  65534.5,
                                  65535.0,
                                  65535.5,
                                  65536.0,
                                  1022.5,
                                  1023.4,
                                  1023.5,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-70000.0, 70000.0);
    // Seeded, so the 20000 random values are the same on every run.
    for (int i = 0; i < 20000; ++i) values.push_back(wide(rng));
    // Every seventh half-integer from -70000.5 to 70000.5: 20001 values, each exactly half-way,
    // which is where rounding direction decides.
    for (int i = -70000; i <= 70000; i += 7) values.push_back(i + 0.5);
    return values;
}

TEST_P(RowRounding, SamplesAndCodesRoundAndClampAsFloorDoes) {
    // Registry rows this processor cannot run are skipped, not failed, so the suite still
    // instantiates one test per registry row.
    if (!ConversionRowVariants().supported(GetParam()))
        GTEST_SKIP() << "processor lacks " << ConversionRowVariants().isa(GetParam()).name;
    // Resolves this variant's row functions directly, bypassing the converter's own choice, so
    // each instruction-set variant is checked on its own.
    const ConversionRows resolved = ConversionRowVariants().kernels(GetParam());
    const ConversionRows* rows = &resolved;
    const std::vector<double> values = RoundingValues();
    const int n = static_cast<int>(values.size());
    std::vector<PixelYC> samples(values.size());
    const double* both[2] = {values.data(), values.data()};
    // Both chroma inputs point at the same values. The checks below expect each output to be its
    // value rounded and clamped to int16_t, so cb and cr are compared against the same number.
    rows->chroma_to_host(both, both, 1.0, 0.0, samples.data(), n);
    for (double max : {255.0, 1023.0, 65535.0}) {
        std::vector<uint16_t> codes(values.size());
        // Checked for the 8-, 10- and 16-bit code maxima. For example, 1023.4 gives floor(1023.9)
        // = 1023, while 1023.5 gives 1024, which is clamped to 1023 when max is 1023 but kept when
        // max is 65535.
        rows->to_codes(values.data(), 0.0, 1.0, max, codes.data(), n);
        for (size_t i = 0; i < values.size(); ++i) {
            // Clamping to 0..max first keeps the cast to uint16_t exact.
            const double expected = std::clamp(std::floor(values[i] + 0.5), 0.0, max);
            ASSERT_EQ(codes[i], static_cast<uint16_t>(expected)) << values[i] << " max " << max;
        }
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // For example, -32768.5 gives floor(-32768.0) = -32768 and stays, -32769.0 gives -32769
        // and is clamped to -32768, and 32767.5 gives 32768 and is clamped to 32767.
        const double expected = std::clamp(std::floor(values[i] + 0.5), -32768.0, 32767.0);
        ASSERT_EQ(samples[i].cb, static_cast<int16_t>(expected)) << values[i];
        ASSERT_EQ(samples[i].cr, static_cast<int16_t>(expected)) << values[i];
    }
}

// Covers every registry index, including ones this processor lacks, which skip at run time. Names
// come from each variant's instruction-set name.
INSTANTIATE_TEST_SUITE_P(Variants, RowRounding, ::testing::Range(0, ConversionRowVariants().size()),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return std::string(ConversionRowVariants().isa(param_info.param).name);
                         });

// Alpha comes out of ToHost as 16-bit codes and goes back into FromHost at
// the format's depth, rounded to the nearest code both ways.
class ConverterAlpha : public ::testing::TestWithParam<AVPixelFormat> {};

TEST_P(ConverterAlpha, ToHostGivesAlphaAsSixteenBitCodes) {
    const AVPixelFormat format = GetParam();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const bool has_alpha = desc->flags & AV_PIX_FMT_FLAG_ALPHA;
    constexpr int kWidth = 37, kHeight = 11;
    for (int threads : {1, 3}) {
        ColourConverter converter({format, ColourMatrix::Bt709, false, AVCHROMA_LOC_LEFT}, kWidth, kHeight, threads);
        // has_alpha must follow the descriptor's alpha flag for formats with and without alpha.
        EXPECT_EQ(converter.has_alpha(), has_alpha);
        for (Content content : kContents) {
            FramePtr source = SourceFrame(format, kWidth, kHeight, content, 99);
            // Both images start default-constructed, so ToHost has to size them itself.
            YcImage with_alpha, without_alpha;
            // Prefilled with three stale values. The size check below requires ToHost to replace
            // them with exactly width × height entries.
            std::vector<uint16_t> alpha = {1, 2, 3};
            converter.ToHost(*source, with_alpha, &alpha);
            converter.ToHost(*source, without_alpha);
            ASSERT_EQ(alpha.size(), static_cast<size_t>(kWidth * kHeight));
            for (int y = 0; y < kHeight; ++y)
                ASSERT_EQ(std::memcmp(with_alpha.row(y), without_alpha.row(y), sizeof(PixelYC) * kWidth), 0);
            if (!has_alpha) {
                // A format without alpha reports every sample fully opaque.
                for (uint16_t a : alpha) ASSERT_EQ(a, 65535);
                continue;
            }
            const std::vector<uint16_t> codes = ReadComponent(*source, desc->nb_components - 1);
            // Alpha is taken as the last component. For example, with 10 bits a code of 512 gives
            // 512 × 65535 / 1023 = 32799.53…, which rounds to 32800.
            const double max = std::ldexp(1.0, desc->comp[desc->nb_components - 1].depth) - 1.0;
            for (size_t i = 0; i < alpha.size(); ++i)
                ASSERT_EQ(alpha[i], static_cast<uint16_t>(std::floor(codes[i] * 65535.0 / max + 0.5)))
                    << ContentName(content) << " sample " << i << " code " << codes[i];
        }
    }
}

TEST_P(ConverterAlpha, FromHostWritesTheAlphaGivenAndKeepsTheRest) {
    const AVPixelFormat format = GetParam();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const bool has_alpha = desc->flags & AV_PIX_FMT_FLAG_ALPHA;
    constexpr int kWidth = 37, kHeight = 11;
    const YcImage image = HostImage(kWidth, kHeight, HostContent::kNominal, 5);
    std::mt19937 rng(11);
    std::vector<uint16_t> alpha(static_cast<size_t>(kWidth * kHeight));
    for (uint16_t& a : alpha) a = static_cast<uint16_t>(rng());
    // Forces both extremes into the alpha input alongside the random codes.
    alpha[0] = 0;
    alpha[1] = 65535;
    for (int threads : {1, 3}) {
        ColourConverter converter({format, ColourMatrix::Bt709, false, AVCHROMA_LOC_LEFT}, kWidth, kHeight, threads);
        FramePtr opaque = AllocFrame(format, kWidth, kHeight, 0);
        FramePtr given = AllocFrame(format, kWidth, kHeight, 0);
        converter.FromHost(image, *opaque);
        converter.FromHost(image, *given, &alpha);
        const int colour_components = desc->nb_components - (has_alpha ? 1 : 0);
        // Colour components must not depend on whether alpha is given.
        for (int c = 0; c < colour_components; ++c) ASSERT_EQ(ReadComponent(*opaque, c), ReadComponent(*given, c)) << c;
        if (!has_alpha) continue;
        const int a = desc->nb_components - 1;
        const double max = std::ldexp(1.0, desc->comp[a].depth) - 1.0;
        const std::vector<uint16_t> written = ReadComponent(*given, a);
        for (size_t i = 0; i < alpha.size(); ++i)
            ASSERT_EQ(written[i], static_cast<uint16_t>(std::floor(alpha[i] * max / 65535.0 + 0.5))) << alpha[i];
        // Without given alpha, the alpha component is written at its largest code.
        for (uint16_t code : ReadComponent(*opaque, a)) ASSERT_EQ(code, max);

        // The codes survive a round trip through the 16-bit form.
        YcImage back;
        std::vector<uint16_t> read_back;
        // Reads back the frame just written, taking alpha out as 16-bit codes, then writes those
        // codes into a fresh frame. The alpha codes must come out unchanged.
        converter.ToHost(*given, back, &read_back);
        FramePtr again = AllocFrame(format, kWidth, kHeight, 0);
        converter.FromHost(back, *again, &read_back);
        EXPECT_EQ(ReadComponent(*again, a), written);

        std::vector<uint16_t> short_alpha(alpha.begin(), alpha.end() - 1);
        // An alpha vector one sample short of width × height must make FromHost throw
        // std::runtime_error.
        EXPECT_THROW(converter.FromHost(image, *given, &short_alpha), std::runtime_error);
    }
}

// Alpha formats at several depths and layouts, plus YUV420P and RGB24 without alpha to cover the
// all-opaque path.
INSTANTIATE_TEST_SUITE_P(Formats, ConverterAlpha,
                         ::testing::Values(AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUVA444P10LE, AV_PIX_FMT_RGBA,
                                           AV_PIX_FMT_GBRAP10LE, AV_PIX_FMT_YA8, AV_PIX_FMT_YA16LE, AV_PIX_FMT_RGBA64BE,
                                           AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB24),
                         [](const ::testing::TestParamInfo<AVPixelFormat>& param_info) {
                             return std::string(av_get_pix_fmt_name(param_info.param));
                         });

}  // namespace
}  // namespace yc
