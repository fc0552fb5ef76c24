// The pictures of a stream are converted into images taken again from the
// frames that have left the pipeline: the converter writes every pixel of
// such an image, so nothing of the earlier picture shows through, and the
// padding is zero as in a new image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/media/input/host_picture_converter.h"
#include "tools/pipeline/frame_stream.h"

namespace yc {
namespace {

// A decoded picture of random codes in every byte of its planes.
FramePtr RandomFrame(AVPixelFormat format, int width, int height, uint32_t seed) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
    std::mt19937 rng(seed);
    for (int p = 0; p < 4 && frame->buf[p]; ++p)
        for (size_t i = 0; i < frame->buf[p]->size; ++i) frame->buf[p]->data[i] = static_cast<uint8_t>(rng());
    return frame;
}

struct ReuseCase {
    const char* name;
    AVPixelFormat format;
    int width, height;
    int32_t pitch;  // 0: the default pitch
};

class HostImageReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(HostImageReuse, WritesEveryPixelOfAnImageTakenAgain) {
    const ReuseCase& c = GetParam();
    const FramePtr first = RandomFrame(c.format, c.width, c.height, 1);
    // Two lanes, used in turn below: each converts as a converter of its own would.
    HostPictureConverter converter(*first, c.pitch, "test input", 2, 1);
    // What a plain new image holds after the conversion of each picture.
    auto expected_of = [&](const AVFrame& picture) {
        HostPictureConverter fresh(picture, c.pitch, "test input", 1, 1);
        VideoFrame frame;
        frame.decoded.reset(av_frame_clone(&picture));
        fresh.Convert(frame, 0);
        return frame.image;
    };

    VideoFrame frame;
    frame.decoded.reset(av_frame_clone(first.get()));
    converter.Convert(frame, 0);
    const PixelYC* buffer = frame.image.data();
    // A filter may leave anything in the image, padding included.
    for (int32_t y = 0; y < frame.image.height(); ++y)
        for (int32_t x = 0; x < frame.image.pitch(); ++x) frame.image.row(y)[x] = PixelYC{-777, 888, -999};
    frame.image = YcImage();  // the picture leaves the pipeline

    for (uint32_t seed = 2; seed < 4; ++seed) {
        const FramePtr next = RandomFrame(c.format, c.width, c.height, seed);
        const YcImage expected = expected_of(*next);
        VideoFrame again;
        again.decoded.reset(av_frame_clone(next.get()));
        converter.Convert(again, static_cast<int>(seed % 2));
        EXPECT_EQ(again.image.data(), buffer) << "the ended image's pixels are taken again";
        ASSERT_EQ(again.image.pitch(), expected.pitch());
        for (int32_t y = 0; y < c.height; ++y)
            ASSERT_EQ(std::memcmp(again.image.row(y), expected.row(y), sizeof(PixelYC) * again.image.pitch()), 0)
                << "row " << y;
        buffer = again.image.data();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostImageReuse,
                         ::testing::Values(ReuseCase{"yuv420p_padded", AV_PIX_FMT_YUV420P, 50, 17, 0},
                                           ReuseCase{"nv12", AV_PIX_FMT_NV12, 64, 16, 0},
                                           ReuseCase{"yuv422p10_pitch", AV_PIX_FMT_YUV422P10LE, 33, 9, 40},
                                           ReuseCase{"gray8", AV_PIX_FMT_GRAY8, 20, 5, 0},
                                           ReuseCase{"rgba", AV_PIX_FMT_RGBA, 31, 7, 0},
                                           ReuseCase{"pal8_through_swscale", AV_PIX_FMT_PAL8, 24, 6, 0}),
                         [](const ::testing::TestParamInfo<ReuseCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace yc
