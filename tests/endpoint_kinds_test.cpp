// Which names and options mean raw frames on each side: the extension in
// any case, and - decided by --size (input) and --format (output).
#include <gtest/gtest.h>

#include "tools/endpoint_kinds.h"

namespace yc {
namespace {

struct KindCase {
    const char* path;
    bool size_given;    // --size on the command line
    bool format_given;  // --format on the command line
    bool raw_input;
    bool raw_output;
};

#if defined(YC_WITH_MEDIA)
constexpr bool kDashWithoutSizeIsRaw = false;  // FFmpeg probes it
#else
constexpr bool kDashWithoutSizeIsRaw = true;  // raw frames are all there is
#endif

const KindCase kKindCases[] = {
    {"in.yc", false, false, true, true},
    {"OUT.YC", false, false, true, true},
    {"clip.Yc", true, false, true, true},
    {"dir/frames.yc", false, false, true, true},
    {"in.yc", false, true, true, true},  // the extension decides; the parser refuses --format with it
    {"-", false, false, kDashWithoutSizeIsRaw, true},
    {"-", true, false, true, true},
    {"-", false, true, kDashWithoutSizeIsRaw, false},
    {"-", true, true, true, false},
    {"picture.png", false, false, false, false},
    {"movie.mkv", true, true, false, false},
    {"frames.yc.mkv", false, false, false, false},
    {"dir.yc/picture.png", false, false, false, false},
    {"notes.ycc", false, false, false, false},
    {"yc", false, false, false, false},
    {".yc", false, false, false, false},  // a hidden file without an extension
    {"x.y", false, false, false, false},
};

TEST(EndpointKinds, RawFramesByExtensionAndDashByTheOptions) {
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(std::string(c.path) + (c.size_given ? " --size" : "") + (c.format_given ? " --format" : ""));
        EXPECT_EQ(IsRawInput(c.path, c.size_given), c.raw_input);
        EXPECT_EQ(IsRawOutput(c.path, c.format_given), c.raw_output);
    }
}

}  // namespace
}  // namespace yc
