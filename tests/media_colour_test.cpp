// Conversion between FFmpeg's pixel formats and the host's PixelYC, and the
// chroma resampling under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colour/chroma_resampler.h"
#include "support/frame_components.h"
#include "tools/media/conversion/colour_conversion.h"

namespace yc {
namespace {

using testing::ComponentSize;
using testing::ReadComponent;

// Lets std::unique_ptr release a frame through av_frame_free, which takes the pointer's address
// and frees the frame together with the buffers it holds.
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Gives a frame of the given format and size whose planes are all zero. This way the bytes the
// conversion never writes, such as row padding or the unused byte of BGR0, start at a known value
// in both the source and the returned frame.
FramePtr AllocFrame(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets libavutil choose the row alignment, so linesize can exceed the visible
    // width.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    // Stops at the first absent plane, so packed formats clear only plane 0.
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        // Planes 1 and 2 of a subsampled YUV format hold fewer rows, rounded up: a 4:2:0 picture
        // 67 rows high has 34 chroma rows. Planar RGB such as GBRP keeps all planes at full
        // height, and alpha is plane 3, so it is also full height.
        const int rows = (p == 1 || p == 2) && !rgb ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        std::fill(frame->data[p], frame->data[p] + frame->linesize[p] * rows, 0);
    }
    return frame;
}

// Every code value of each component in turn (the first component of a
// 256x256 picture takes all 65536 16-bit codes), in a different order per
// component so that all combinations of neighbours occur.
FramePtr RampFrame(AVPixelFormat format, int width, int height) {
    FramePtr frame = AllocFrame(format, width, height);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int c = 0; c < desc->nb_components; ++c) {
        const auto [w, h] = ComponentSize(desc, c, width, height);
        // The number of distinct codes: 256 at 8 bits and 65536 at 16 bits.
        const uint32_t codes = 1u << desc->comp[c].depth;
        std::vector<uint16_t> line(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The raster index within this component's own plane, whose size ComponentSize has
                // already reduced for subsampled chroma.
                const uint32_t i = static_cast<uint32_t>(y * w + x);
                // Component 0 takes i mod codes. Component c takes (i·(7+2c) + 37c) mod codes, for
                // example (9i + 37) mod codes for c = 1, so i = 3 gives 64. An odd multiplier is
                // invertible modulo a power of two, so each run of `codes` consecutive indices
                // holds every code exactly once.
                line[static_cast<size_t>(x)] =
                    static_cast<uint16_t>((i * (c == 0 ? 1u : 7u + 2u * c) + 37u * c) % codes);
            }
            // Writes w 16-bit values into component c of row y starting at column 0. libavutil
            // narrows or packs them according to the descriptor, so one loop serves packed, planar
            // and semi-planar layouts.
            av_write_image_line2(line.data(), frame->data, frame->linesize, desc, 0, y, c, w, 2);
        }
    }
    return frame;
}

// The bundled photograph, cropped to an odd size and converted with swscale.
FramePtr PhotoFrame(AVPixelFormat format, int width, int height) {
    AVFormatContext* input = nullptr;
    const std::string path = std::string(SAMPLES_DIR) + "/coffee_noisy.png";
    EXPECT_EQ(avformat_open_input(&input, path.c_str(), nullptr, nullptr), 0);
    // Only stream 0 and its first packet are used; a still picture needs no more.
    avformat_find_stream_info(input, nullptr);
    const AVCodec* codec = avcodec_find_decoder(input->streams[0]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, input->streams[0]->codecpar);
    EXPECT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    FramePtr decoded(av_frame_alloc());
    EXPECT_EQ(av_read_frame(input, packet), 0);
    EXPECT_EQ(avcodec_send_packet(decoder, packet), 0);
    EXPECT_EQ(avcodec_receive_frame(decoder, decoded.get()), 0);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);

    // The destination is zeroed first, in the same way as the frames MaxChange compares against.
    FramePtr frame = AllocFrame(format, width, height);
    // Source and destination sizes are equal, so swscale only changes the pixel format. The
    // bit-exact and accurate-rounding flags keep the frame the same from run to run, so a
    // tolerance that holds once keeps holding.
    SwsContext* sws =
        sws_getContext(width, height, static_cast<AVPixelFormat>(decoded->format), width, height, format,
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    // Starts the crop at row 150, column 200, counting three bytes per pixel, and passes only
    // plane 0. The crop therefore depends on the decoder producing a packed three-byte-per-pixel
    // frame.
    const uint8_t* source[4] = {decoded->data[0] + 150 * decoded->linesize[0] + 200 * 3, nullptr, nullptr, nullptr};
    sws_scale(sws, source, decoded->linesize, 0, height, frame->data, frame->linesize);
    sws_freeContext(sws);
    return frame;
}

// One format, range, matrix and siting combination, with the largest change of any code allowed
// after a round trip through the host.
struct RoundTripCase {
    AVPixelFormat format;
    bool full_range;
    ColourMatrix matrix;
    AVChromaLocation siting;
    int tolerance;  // in code values
};

// Builds the test name from the format name, the range and the numeric values of the matrix and
// chroma location enums, for example "yuv420p_limited_" followed by those two numbers.
std::string Name(const ::testing::TestParamInfo<RoundTripCase>& info) {
    std::string name = av_get_pix_fmt_name(info.param.format);
    name += info.param.full_range ? "_full" : "_limited";
    name += "_" + std::to_string(static_cast<int>(info.param.matrix)) + "_siting" + std::to_string(info.param.siting);
    return name;
}

class ColourRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    // Converts to the host and back; returns the largest change of a code value.
    int MaxChange(const AVFrame& source) {
        const RoundTripCase& c = GetParam();
        ColourConverter converter({c.format, c.matrix, c.full_range, c.siting}, source.width, source.height);
        // The third argument is the width plus 5 here, while the 1x1 test passes the width itself.
        YcImage image(source.width, source.height, source.width + 5);
        converter.ToHost(source, image);
        FramePtr back = AllocFrame(c.format, source.width, source.height);
        converter.FromHost(image, *back);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(c.format);
        const bool alpha = desc->flags & AV_PIX_FMT_FLAG_ALPHA;
        int worst = 0;
        // Drops the last component when the format has alpha; for the YUVA format in the table
        // that is the alpha plane, which is not compared.
        for (int component = 0; component < desc->nb_components - (alpha ? 1 : 0); ++component) {
            const auto a = ReadComponent(source, component);
            const auto b = ReadComponent(*back, component);
            for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
        }
        return worst;
    }
};

TEST_P(ColourRoundTrip, ChangesARampByAtMostTheTolerance) {
    // The 256x256 ramp puts every 16-bit code into the first component, so RGB48 and YUV444P16 are
    // checked across their whole range.
    EXPECT_LE(MaxChange(*RampFrame(GetParam().format, 256, 256)), GetParam().tolerance);
}

TEST_P(ColourRoundTrip, ChangesAPhotographByAtMostTheTolerance) {
    // The odd size 121x67 makes subsampled chroma planes round up and leaves a lone edge sample.
    EXPECT_LE(MaxChange(*PhotoFrame(GetParam().format, 121, 67)), GetParam().tolerance);
}

// 8- to 12-bit pictures come back within one code value; 16-bit ones keep
// the host's 12 bits (65536 / 4096 codes per host step), far finer than 8 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, ColourRoundTrip,
    ::testing::Values(RoundTripCase{AV_PIX_FMT_RGB24, true, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_RGB24, true, ColourMatrix::Bt709, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_BGR0, true, ColourMatrix::Bt2020, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_GBRP10LE, true, ColourMatrix::Bt709, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_RGB48BE, true, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 32},
                      RoundTripCase{AV_PIX_FMT_YUV444P, false, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_YUV420P, false, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_YUV420P, true, ColourMatrix::Bt709, AVCHROMA_LOC_CENTER, 1},
                      RoundTripCase{AV_PIX_FMT_YUV420P, false, ColourMatrix::Bt709, AVCHROMA_LOC_TOPLEFT, 1},
                      RoundTripCase{AV_PIX_FMT_NV12, false, ColourMatrix::Bt709, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_YUYV422, false, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_YUV410P, false, ColourMatrix::Bt601, AVCHROMA_LOC_CENTER, 1},
                      RoundTripCase{AV_PIX_FMT_YUVA420P, false, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_YUV422P10LE, false, ColourMatrix::Bt709, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_YUV420P12LE, true, ColourMatrix::Bt2020, AVCHROMA_LOC_TOPLEFT, 1},
                      RoundTripCase{AV_PIX_FMT_YUV444P16LE, false, ColourMatrix::Bt709, AVCHROMA_LOC_LEFT, 8},
                      RoundTripCase{AV_PIX_FMT_GRAY8, true, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 1},
                      RoundTripCase{AV_PIX_FMT_GRAY10LE, false, ColourMatrix::Bt601, AVCHROMA_LOC_LEFT, 1}),
    Name);

// A single pixel written as raw component codes, in descriptor component order, together with the
// PixelYC the host is expected to hold for it.
struct KnownValue {
    const char* what;
    AVPixelFormat format;
    bool full_range;
    ColourMatrix matrix;
    uint16_t codes[3];
    PixelYC host;
};

class ColourKnownValues : public ::testing::TestWithParam<KnownValue> {};

// Black, white, the chroma extremes and the primaries land where the
// matrix and range put them, and come back to the same codes.
TEST_P(ColourKnownValues, MapToTheHostScaleAndBack) {
    const KnownValue& v = GetParam();
    FramePtr frame = AllocFrame(v.format, 1, 1);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(v.format);
    // Each code is passed as a 16-bit element, so the same table entry shape works at 8 and 10
    // bits.
    for (int c = 0; c < desc->nb_components; ++c)
        av_write_image_line2(&v.codes[c], frame->data, frame->linesize, desc, 0, 0, c, 1, 2);
    // A 1x1 4:4:4, grey or RGB picture has no subsampled chroma, so the siting passed here cannot
    // move any sample.
    ColourConverter converter({v.format, v.matrix, v.full_range, AVCHROMA_LOC_LEFT}, 1, 1);
    YcImage image(1, 1, 1);
    converter.ToHost(*frame, image);
    EXPECT_EQ(image.row(0)[0].y, v.host.y) << v.what;
    EXPECT_EQ(image.row(0)[0].cb, v.host.cb) << v.what;
    EXPECT_EQ(image.row(0)[0].cr, v.host.cr) << v.what;
    FramePtr back = AllocFrame(v.format, 1, 1);
    converter.FromHost(image, *back);
    // The reverse conversion must reproduce the exact input codes, with no tolerance.
    for (int c = 0; c < desc->nb_components; ++c)
        EXPECT_EQ(ReadComponent(*back, c)[0], v.codes[c]) << v.what << " " << c;
}

// The table implies a host scale of 0..4096 for Y and ±2048 for chroma. In limited range, Y
// 16..235 maps onto 0..4096 and chroma 16..240 onto ±2048 around 128. In full range, chroma is
// scaled by 4096/255: code 0 gives (0−128)·4096/255 ≈ −2056, and 255 gives ≈ 2040.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourKnownValues,
    ::testing::Values(
        KnownValue{"limited black", AV_PIX_FMT_YUV444P, false, ColourMatrix::Bt601, {16, 128, 128}, {0, 0, 0}},
        KnownValue{
            "limited extremes", AV_PIX_FMT_YUV444P, false, ColourMatrix::Bt601, {235, 240, 16}, {4096, 2048, -2048}},
        KnownValue{"10-bit limited extremes",
                   AV_PIX_FMT_YUV444P10LE,
                   false,
                   ColourMatrix::Bt709,
                   {940, 64, 960},
                   {4096, -2048, 2048}},
        KnownValue{"full-range white", AV_PIX_FMT_YUV444P, true, ColourMatrix::Bt601, {255, 128, 128}, {4096, 0, 0}},
        KnownValue{
            "full-range chroma ends", AV_PIX_FMT_YUV444P, true, ColourMatrix::Bt601, {0, 0, 255}, {0, -2056, 2040}},
        KnownValue{"grey is full range", AV_PIX_FMT_GRAY8, true, ColourMatrix::Bt601, {255, 0, 0}, {4096, 0, 0}},
        KnownValue{"RGB white", AV_PIX_FMT_RGB24, true, ColourMatrix::Bt709, {255, 255, 255}, {4096, 0, 0}},
        // Y = 0.299 * 4096, Cb = -0.299 / 1.772 * 4096, Cr = 0.701 / 1.402 * 4096
        KnownValue{"BT.601 red", AV_PIX_FMT_RGB24, true, ColourMatrix::Bt601, {255, 0, 0}, {1225, -691, 2048}},
        // Y = 0.2126 * 4096, Cb = -0.2126 / 1.8556 * 4096
        KnownValue{"BT.709 red", AV_PIX_FMT_RGB24, true, ColourMatrix::Bt709, {255, 0, 0}, {871, -469, 2048}},
        // Y = 0.0722 * 4096, Cr = -0.0722 / 1.5748 * 4096
        KnownValue{"BT.709 blue", AV_PIX_FMT_RGB24, true, ColourMatrix::Bt709, {0, 0, 255}, {296, 2048, -188}}),
    [](const ::testing::TestParamInfo<KnownValue>& param_info) {
        // gtest accepts only letters, digits and underscores in parameter names, so "10-bit
        // limited extremes" becomes "10_bit_limited_extremes".
        std::string name = param_info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ColourMatrixChoice, TagsWinElseTheFrameHeightDecides) {
    // With no tag, the height decides, and 720 rows is the boundary: 719 gives BT.601 and 720
    // gives BT.709.
    EXPECT_EQ(MatrixFor(AVCOL_SPC_UNSPECIFIED, 719), ColourMatrix::Bt601);
    EXPECT_EQ(MatrixFor(AVCOL_SPC_UNSPECIFIED, 720), ColourMatrix::Bt709);
    // An RGB tag on a 1080-row picture gives BT.709. The remaining lines show an explicit YUV tag
    // overriding the height in both directions.
    EXPECT_EQ(MatrixFor(AVCOL_SPC_RGB, 1080), ColourMatrix::Bt709);
    EXPECT_EQ(MatrixFor(AVCOL_SPC_BT709, 480), ColourMatrix::Bt709);
    EXPECT_EQ(MatrixFor(AVCOL_SPC_BT470BG, 1080), ColourMatrix::Bt601);
    EXPECT_EQ(MatrixFor(AVCOL_SPC_SMPTE170M, 2160), ColourMatrix::Bt601);
    EXPECT_EQ(MatrixFor(AVCOL_SPC_BT2020_NCL, 480), ColourMatrix::Bt2020);
}

TEST(ColourRange, TagsWinElseTheFormatDecides) {
    // Untagged YUV is limited range unless the format is a full-range YUVJ one. Untagged grey
    // counts as full range, but an MPEG tag makes it limited. RGB stays full range even when
    // tagged MPEG.
    EXPECT_FALSE(IsFullRange(AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED));
    EXPECT_TRUE(IsFullRange(AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG));
    EXPECT_TRUE(IsFullRange(AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED));
    EXPECT_TRUE(IsFullRange(AV_PIX_FMT_GRAY8, AVCOL_RANGE_UNSPECIFIED));
    EXPECT_FALSE(IsFullRange(AV_PIX_FMT_GRAY8, AVCOL_RANGE_MPEG));
    EXPECT_TRUE(IsFullRange(AV_PIX_FMT_RGB24, AVCOL_RANGE_MPEG));
}

// length is the full-resolution line length and log2_factor the subsampling shift, so 1 halves and
// 2 quarters. The siting test shows offset 0 placing chroma on luma sample 2i and 0.5 placing it
// between 2i and 2i+1.
struct ResamplerCase {
    int length;
    int log2_factor;
    double offset;
};

class ChromaResampling : public ::testing::TestWithParam<ResamplerCase> {};

TEST_P(ChromaResampling, DownSamplingUndoesUpSampling) {
    const ResamplerCase& c = GetParam();
    ChromaResampler resampler(c.length, c.log2_factor, c.offset);
    // The seed is derived from the case, so each case draws the same values on every run.
    std::mt19937 random(c.length * 10 + c.log2_factor);
    std::uniform_real_distribution<double> value(-2048.0, 2048.0);
    // The subsampled length is taken from the resampler, so the test holds however it rounds odd
    // lengths such as 5 or 17.
    std::vector<double> sub(static_cast<size_t>(resampler.sub_length()));
    for (double& s : sub) s = value(random);
    std::vector<double> full(static_cast<size_t>(c.length)), back(sub.size());
    resampler.Up(sub.data(), 1, full.data(), 1);
    resampler.Down(full.data(), 1, back.data(), 1);
    // Down must undo Up to within 1e-9 at every subsampled position, which makes Down a left
    // inverse of Up for these lengths and offsets.
    for (size_t i = 0; i < sub.size(); ++i) EXPECT_NEAR(back[i], sub[i], 1e-9) << i;
}

TEST_P(ChromaResampling, KeepsAFlatLineFlat) {
    const ResamplerCase& c = GetParam();
    ChromaResampler resampler(c.length, c.log2_factor, c.offset);
    std::vector<double> sub(static_cast<size_t>(resampler.sub_length()), 700.0);
    // full starts at zero, so any position Up fails to write would fail the flatness check.
    std::vector<double> full(static_cast<size_t>(c.length), 0.0), back(sub.size());
    resampler.Up(sub.data(), 1, full.data(), 1);
    for (double f : full) EXPECT_NEAR(f, 700.0, 1e-9);
    resampler.Down(full.data(), 1, back.data(), 1);
    for (double b : back) EXPECT_NEAR(b, 700.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChromaResampling,
                         ::testing::Values(ResamplerCase{1, 1, 0.0}, ResamplerCase{2, 1, 0.5}, ResamplerCase{5, 1, 0.0},
                                           ResamplerCase{5, 1, 0.5}, ResamplerCase{16, 1, 1.0},
                                           ResamplerCase{17, 2, 0.0}, ResamplerCase{18, 2, 1.5},
                                           ResamplerCase{64, 1, 0.5}));

// A single chroma sample spreads symmetrically around the position its
// siting gives it: on luma sample 2i when co-sited, between 2i and 2i+1
// when centred.
TEST(ChromaSiting, PutsTheChromaSampleWhereTheSitingSays) {
    // Far from the ends of the line, which the pre-filter feels a little.
    std::vector<double> sub(32, 0.0), full(64);
    // An impulse at subsampled position 16 of 32, well away from both ends.
    sub[16] = 1000.0;
    ChromaResampler cosited(64, 1, 0.0);
    cosited.Up(sub.data(), 1, full.data(), 1);
    // Co-sited: the peak lands on luma sample 2·16 = 32, and its neighbours 31 and 33 are equal.
    EXPECT_EQ(std::max_element(full.begin(), full.end()) - full.begin(), 32);
    EXPECT_NEAR(full[31], full[33], 1e-6);
    ChromaResampler centred(64, 1, 0.5);
    centred.Up(sub.data(), 1, full.data(), 1);
    // Centred: the peak sits between 32 and 33, so those two are equal, 31 matches 34, and both
    // outer samples are lower.
    EXPECT_NEAR(full[32], full[33], 1e-6);
    EXPECT_NEAR(full[31], full[34], 1e-6);
    EXPECT_GT(full[32], full[31]);
}

// Formats the converter cannot read sample by sample are refused by name.
TEST(ColourConverterFormats, RefusesWhatItCannotReadDirectly) {
    // Palette, floating-point and Bayer formats are refused, while the semi-planar 10-bit P010 is
    // accepted.
    EXPECT_FALSE(ColourConverter::IsDirectFormat(AV_PIX_FMT_PAL8));
    EXPECT_FALSE(ColourConverter::IsDirectFormat(AV_PIX_FMT_GRAYF32LE));
    EXPECT_FALSE(ColourConverter::IsDirectFormat(AV_PIX_FMT_BAYER_RGGB8));
    EXPECT_TRUE(ColourConverter::IsDirectFormat(AV_PIX_FMT_P010LE));
    // The constructor throws for a refused format instead of producing a converter.
    EXPECT_THROW(ColourConverter({AV_PIX_FMT_PAL8, ColourMatrix::Bt601, true, AVCHROMA_LOC_LEFT}, 4, 4),
                 std::runtime_error);
}

}  // namespace
}  // namespace yc
