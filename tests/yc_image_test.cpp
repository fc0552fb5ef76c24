// The image type's own rules: the default row pitch.
#include <gtest/gtest.h>

#include "host/yc_image.h"

namespace yc {
namespace {

TEST(YcImage, DefaultPitchIsTheWidthRoundedUpTo32) {
    const struct {
        int32_t width, pitch;
    } cases[] = {{1, 32}, {31, 32}, {32, 32}, {33, 64}, {160, 160}, {161, 192}, {1920, 1920}, {1921, 1952}};
    for (const auto& c : cases) EXPECT_EQ(DefaultPitch(c.width), c.pitch) << c.width;
}

}  // namespace
}  // namespace yc
