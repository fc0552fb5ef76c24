// The encoder's pictures come from a pool: laid out as FFmpeg lays out a
// new picture, their pixels taken again once a picture has ended, and never
// while the encoder still holds a reference to them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/media/output/picture_pool.h"

namespace yc {
namespace {

struct PoolCase {
    const char* name;
    AVPixelFormat format;
    int width, height;
};

class PicturePoolLayout : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PicturePoolLayout, MatchesANewPicture) {
    const PoolCase& c = GetParam();
    FramePtr plain(av_frame_alloc());
    plain->format = c.format;
    plain->width = c.width;
    plain->height = c.height;
    ASSERT_GE(av_frame_get_buffer(plain.get(), 0), 0);
    const PicturePool pool(c.format, c.width, c.height);
    const FramePtr picture = pool.Take();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format, c.format);
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(picture->extended_data, picture->data);
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        SCOPED_TRACE("plane " + std::to_string(i));
        EXPECT_EQ(picture->linesize[i], plain->linesize[i]);
        ASSERT_EQ(picture->data[i] == nullptr, plain->data[i] == nullptr);
        if (plain->data[i] == nullptr) continue;
        EXPECT_EQ(picture->data[i] - picture->data[0], plain->data[i] - plain->data[0]);
    }
    ASSERT_TRUE(picture->buf[0]);
    EXPECT_GE(picture->buf[0]->size, plain->buf[0]->size);
    EXPECT_TRUE(av_frame_is_writable(picture.get()));
}

// A picture that has ended gives its pixels to the next; one the encoder
// still refers to keeps them, untouched by the pictures taken meanwhile.
TEST_P(PicturePoolLayout, TakesPixelsAgainOnlyOnceNothingRefersToThem) {
    const PoolCase& c = GetParam();
    const PicturePool pool(c.format, c.width, c.height);
    FramePtr first = pool.Take();
    ASSERT_TRUE(first);
    const uint8_t* pixels = first->buf[0]->data;
    first.reset();
    FramePtr second = pool.Take();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->buf[0]->data, pixels);

    const size_t bytes = second->buf[0]->size;
    std::memset(second->buf[0]->data, 0x5a, bytes);
    FramePtr held(av_frame_clone(second.get()));  // as an encoder that looks ahead keeps it
    ASSERT_TRUE(held);
    second.reset();
    const FramePtr third = pool.Take();
    ASSERT_TRUE(third);
    EXPECT_NE(third->buf[0]->data, held->buf[0]->data);
    std::memset(third->buf[0]->data, 0x11, third->buf[0]->size);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(held->buf[0]->data[i], 0x5a) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, PicturePoolLayout,
                         ::testing::Values(PoolCase{"yuv420p_odd", AV_PIX_FMT_YUV420P, 33, 17},
                                           PoolCase{"nv12", AV_PIX_FMT_NV12, 64, 16},
                                           PoolCase{"yuv444p16", AV_PIX_FMT_YUV444P16LE, 20, 9},
                                           PoolCase{"yuva420p", AV_PIX_FMT_YUVA420P, 18, 10},
                                           PoolCase{"rgb24", AV_PIX_FMT_RGB24, 7, 3},
                                           PoolCase{"gray10", AV_PIX_FMT_GRAY10LE, 5, 5}),
                         [](const ::testing::TestParamInfo<PoolCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace yc
