// The image type's own rules: the default row pitch, and the pool that
// hands the pixels of ended images to new ones.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/yc_image.h"
#include "host/yc_image_pool.h"

namespace yc {
namespace {

TEST(YcImage, DefaultPitchIsTheWidthRoundedUpTo32) {
    const struct {
        int32_t width, pitch;
    } cases[] = {{1, 32}, {31, 32}, {32, 32}, {33, 64}, {160, 160}, {161, 192}, {1920, 1920}, {1921, 1952}};
    for (const auto& c : cases) EXPECT_EQ(DefaultPitch(c.width), c.pitch) << c.width;
}

bool SamePixel(const PixelYC& a, const PixelYC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// Every pixel of the image, padding included, set to `value`.
void FillAll(YcImage& image, PixelYC value) {
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.pitch(); ++x) image.row(y)[x] = value;
}

TEST(YcImagePool, GivesTheBufferOfAnEndedImageToTheNextOne) {
    YcImagePool pool;
    const PixelYC* first = nullptr;
    {
        YcImage image = pool.Take(64, 8, 64);
        first = image.data();
        EXPECT_EQ(pool.waiting(), 0u);
    }
    EXPECT_EQ(pool.waiting(), 1u);
    YcImage again = pool.Take(64, 8, 64);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(pool.waiting(), 0u);
    // A second image while the first is out needs a buffer of its own.
    YcImage second = pool.Take(64, 8, 64);
    EXPECT_NE(second.data(), first);
}

struct ReuseCase {
    const char* name;
    int32_t width, height, pitch;  // the image whose buffer ends up on the shelf
    int32_t next_width, next_height, next_pitch;
};

class PooledImageShape : public ::testing::TestWithParam<ReuseCase> {};

// Whatever shape the buffer had before, the new image has its own size and
// zero padding; a filter may have written anything into the old one.
TEST_P(PooledImageShape, HasItsOwnSizeAndZeroPadding) {
    const ReuseCase& c = GetParam();
    YcImagePool pool;
    {
        YcImage image = pool.Take(c.width, c.height, c.pitch);
        FillAll(image, PixelYC{111, -222, 333});
    }
    YcImage image = pool.Take(c.next_width, c.next_height, c.next_pitch);
    EXPECT_EQ(image.width(), c.next_width);
    EXPECT_EQ(image.height(), c.next_height);
    EXPECT_EQ(image.pitch(), c.next_pitch);
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = image.width(); x < image.pitch(); ++x)
            ASSERT_TRUE(SamePixel(image.row(y)[x], PixelYC{})) << "row " << y << " pixel " << x;
    // Every pixel is there to be written.
    FillAll(image, PixelYC{1, 2, 3});
    EXPECT_TRUE(SamePixel(image.row(image.height() - 1)[image.pitch() - 1], PixelYC{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, PooledImageShape,
                         ::testing::Values(ReuseCase{"same", 20, 4, 32, 20, 4, 32},
                                           ReuseCase{"no padding to padding", 32, 4, 32, 20, 4, 32},
                                           ReuseCase{"smaller", 40, 9, 64, 7, 3, 9},
                                           ReuseCase{"larger", 7, 3, 9, 40, 9, 64},
                                           ReuseCase{"wider pitch", 20, 4, 20, 20, 4, 33}),
                         [](const ::testing::TestParamInfo<ReuseCase>& param_info) {
                             std::string name = param_info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(YcImagePool, RefusesWhatAPlainImageRefuses) {
    YcImagePool pool;
    EXPECT_THROW(pool.Take(0, 4, 4), std::invalid_argument);
    EXPECT_THROW(pool.Take(8, 4, 7), std::invalid_argument);
    EXPECT_EQ(pool.waiting(), 0u);
}

TEST(YcImagePool, ACopyIsAPlainImageAndAMoveTakesTheBuffer) {
    YcImagePool pool;
    YcImage image = pool.Take(16, 2, 16);
    image.row(1)[15] = PixelYC{5, 6, 7};
    {
        const YcImage copy = image;
        EXPECT_NE(copy.data(), image.data());
        EXPECT_TRUE(SamePixel(copy.row(1)[15], PixelYC{5, 6, 7}));
    }
    EXPECT_EQ(pool.waiting(), 0u);  // the copy's pixels were its own
    const PixelYC* buffer = image.data();
    YcImage moved = std::move(image);
    EXPECT_EQ(moved.data(), buffer);
    image = YcImage();  // the moved-from image gives nothing back
    EXPECT_EQ(pool.waiting(), 0u);
    moved = YcImage(4, 4, 4);  // replacing a pooled image returns its buffer
    EXPECT_EQ(pool.waiting(), 1u);
}

TEST(YcImagePool, TakesBackImagesThatOutliveItOrEndOnOtherThreads) {
    std::vector<YcImage> images;
    {
        YcImagePool pool;
        for (int i = 0; i < 4; ++i) images.push_back(pool.Take(8, 8, 8));
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([image = std::move(images.back())]() mutable { image = YcImage(); });
            images.pop_back();
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(pool.waiting(), 2u);
    }
    images.clear();  // after the pool: the shelf is still there to take them
}

}  // namespace
}  // namespace yc
