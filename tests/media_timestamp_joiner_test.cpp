// Joining the pieces of an input whose clock restarts: which jumps are
// joins, which streams find them, and that every stream moves with them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/media/ffmpeg/stream_info.h"
#include "tools/media/input/timestamp_joiner.h"

namespace yc {
namespace {

struct JoinStep {
    int stream;
    int64_t dts;      // as read, in milliseconds; 40 ms long
    int64_t joined;   // after joining
    bool continuous;  // the stream runs without gaps
};

struct JoinCase {
    const char* name;
    bool may_jump;  // the format's timestamps may jump
    std::vector<JoinStep> steps;
};

const JoinCase kJoinCases[] = {
    {"jump_back_continues_where_it_left_off",
     true,
     {{0, 0, 0, true}, {0, 40, 40, true}, {0, 80, 80, true}, {0, 0, 120, true}, {0, 40, 160, true}}},
    {"jitter_under_a_tenth_of_a_second_is_kept", true, {{0, 0, 0, true}, {0, 40, 40, true}, {0, 30, 30, true}}},
    {"jump_ahead_within_ten_seconds_is_kept", true, {{0, 0, 0, true}, {0, 5040, 5040, true}}},
    {"jump_ahead_beyond_ten_seconds_is_joined", true, {{0, 0, 0, true}, {0, 20000, 40, true}, {0, 20040, 80, true}}},
    {"formats_whose_clock_cannot_jump_keep_it", false, {{0, 0, 0, true}, {0, 80, 80, true}, {0, 0, 0, true}}},
    {"streams_with_gaps_find_no_joins", true, {{1, 0, 0, false}, {1, 80, 80, false}, {1, 0, 0, false}}},
    {"a_join_moves_every_stream",
     true,
     {{0, 0, 0, true},
      {1, 10, 10, false},
      {0, 40, 40, true},
      {0, 80, 80, true},
      {0, 0, 120, true},
      {1, 20, 140, false}}},
};

class Joining : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Joining, ShiftsPacketsOntoOneTimeLine) {
    TimestampJoiner joiner;
    joiner.Reset(2);
    for (const JoinStep& step : GetParam().steps) {
        PacketPtr packet(av_packet_alloc());
        ASSERT_NE(packet, nullptr);
        packet->stream_index = step.stream;
        packet->dts = step.dts;
        packet->pts = step.dts;
        packet->duration = 40;
        joiner.Join(*packet, AVRational{1, 1000}, GetParam().may_jump, step.continuous);
        EXPECT_EQ(packet->dts, step.joined) << "read at " << step.dts;
        EXPECT_EQ(packet->pts, step.joined) << "read at " << step.dts;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Joining, ::testing::ValuesIn(kJoinCases),
                         [](const ::testing::TestParamInfo<JoinCase>& join_case) { return join_case.param.name; });

}  // namespace
}  // namespace yc
