// The progress line's last state: the total it was given is a container's
// estimate (an AVI counts the empty slots of dropped frames), so the line
// ends with the frames that were done as the total.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/media/progress_line.h"

namespace yc {
namespace {

struct FinishCase {
    const char* name;
    int64_t estimate;  // -1: unknown
    int64_t done;
    const char* last;  // the start of the last line drawn
};

void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }

class ProgressLineFinish : public ::testing::TestWithParam<FinishCase> {};

TEST_P(ProgressLineFinish, EndsWithTheFramesDone) {
    const FinishCase& c = GetParam();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressLine line(true, c.estimate, file);
        for (int64_t i = 0; i < c.done; ++i) line.FrameDone();
        line.Finish();
    }
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    const std::string last = text.substr(text.rfind('\r') + 1);
    EXPECT_EQ(last.rfind(c.last, 0), 0u) << last;
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressLineFinish,
                         ::testing::Values(FinishCase{"fewer_than_estimated", 444, 68, "frame 68 of 68 (100%)"},
                                           FinishCase{"as_estimated", 10, 10, "frame 10 of 10 (100%)"},
                                           FinishCase{"more_than_estimated", 10, 12, "frame 12 of 12 (100%)"},
                                           FinishCase{"unknown", -1, 7, "frame 7 of 7 (100%)"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace yc
