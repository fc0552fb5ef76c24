// Keeping the copied packets to the span of the chosen pictures: which are
// let through, in which order against the pictures, how far they are
// shifted, and when the copied streams count as ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/ffmpeg/stream_info.h"
#include "tools/media/input/range_gate.h"

namespace yc {
namespace {

// One thing read from the input, all times in milliseconds: a packet of
// the sound (input stream 1), a picture (its index), or the video's end;
// the first picture not read yet (its index); or a look at what has gone out
// so far, shown among what went out as "|" and the count of packets held.
struct GateEvent {
    enum Kind { Packet, Picture, VideoEnd, Unread, Look } kind;
    int64_t time_ms = 0;
    int64_t index = 0;
};

GateEvent Sound(int64_t ms) { return {GateEvent::Packet, ms, 0}; }
GateEvent Picture(int64_t index, int64_t ms) { return {GateEvent::Picture, ms, index}; }
GateEvent VideoEnd() { return {GateEvent::VideoEnd, 0, 0}; }
GateEvent Look() { return {GateEvent::Look, 0, 0}; }
GateEvent UnreadFrom(int64_t index) { return {GateEvent::Unread, 0, index}; }

constexpr int64_t kHour = 3'600'000;

struct GateCase {
    const char* name;
    FrameRange range;
    int64_t offset_ms;  // the input's start time
    std::vector<GateEvent> events;
    // What goes out, in order: "picture", or "sound@T" with the packet's
    // shifted time in milliseconds.
    std::vector<std::string> out;
    bool all_past_end;
    TimeSpan span = {};  // in microseconds; chooses the pictures instead of the range
};

const GateCase kGateCases[] = {
    {"packets_go_out_before_the_picture_after_them",
     {0, std::nullopt},
     0,
     {Sound(0), Picture(0, 0), Sound(20), Sound(50), Picture(1, 40), VideoEnd()},
     {"picture", "sound@0", "sound@20", "picture", "sound@50"},
     false},
    {"a_later_start_drops_what_comes_before_it_and_starts_at_zero",
     {1, std::nullopt},
     0,
     {Sound(0), Picture(0, 0), Sound(20), Picture(1, 40), Sound(50), Picture(2, 80), VideoEnd()},
     {"picture", "sound@10", "picture"},
     false},
    {"the_picture_after_the_range_ends_the_copied_streams",
     {0, 1},
     0,
     {Picture(0, 0), Sound(20), Sound(50), Picture(1, 40), Sound(30), Sound(60)},
     {"picture", "sound@20", "sound@30"},
     true},
    {"the_input_start_time_is_taken_from_every_packet",
     {0, std::nullopt},
     100,
     {Sound(110), Picture(0, 100), Sound(130), VideoEnd()},
     {"picture", "sound@10", "sound@30"},
     false},
    // Pictures an hour apart: the sound between them goes on within a
    // window instead of waiting for the next picture.
    {"sound_far_ahead_of_the_next_picture_goes_on",
     {0, std::nullopt},
     0,
     {Picture(0, 0), Sound(1000), Sound(2000), Sound(3000), Sound(4000), Sound(5000), Look(), Picture(1, kHour),
      VideoEnd()},
     {"picture", "sound@1000", "sound@2000", "sound@3000", "|2", "sound@4000", "sound@5000", "picture"},
     false},
    {"a_later_range_start_waits_for_its_first_picture_then_lets_go",
     {1, std::nullopt},
     0,
     {Picture(0, 0), Sound(500), Sound(5000), Look(), Picture(1, 1000), Sound(9000), Look(), VideoEnd()},
     {"|2", "picture", "sound@4000", "|1", "sound@8000"},
     false},
    {"a_range_with_an_end_waits_for_the_picture_that_ends_it",
     {0, 2},
     0,
     {Picture(0, 0), Sound(1000), Sound(5000), Look(), Picture(1, kHour - 40), Sound(kHour), Picture(2, kHour)},
     {"picture", "|2", "sound@1000", "sound@5000", "picture"},
     true},
    // Sound read far ahead of a deciding picture not read yet: that picture
    // shows no earlier than ten seconds before it.
    {"sound_far_before_an_unread_first_picture_is_dropped",
     {1, std::nullopt},
     0,
     {Picture(0, 0), UnreadFrom(1), Sound(1000), Sound(5000), Sound(20000), Look(), Picture(1, kHour), VideoEnd()},
     {"|1", "picture"},
     false},
    {"sound_far_before_an_unread_closing_picture_goes_on",
     {0, 2},
     0,
     {Picture(0, 0), UnreadFrom(2), Sound(1000), Sound(5000), Sound(20000), Look(), Picture(1, kHour - 40),
      Picture(2, kHour)},
     {"picture", "sound@1000", "sound@5000", "|1", "sound@20000", "picture"},
     false},
    {"a_closing_picture_already_read_keeps_the_sound_waiting",
     {0, 2},
     0,
     {Picture(0, 0), UnreadFrom(3), Sound(1000), Sound(5000), Sound(20000), Look(), Picture(1, kHour - 40),
      Picture(2, kHour)},
     {"picture", "|3", "sound@1000", "sound@5000", "sound@20000", "picture"},
     false},
    // By time: the span's bounds decide, the output starts at its start.
    {"a_span_keeps_the_sound_within_its_times",
     {0, std::nullopt},
     0,
     {Sound(600), Picture(0, 0), Picture(1, 500), Sound(1100), Picture(2, 1000), Sound(1600), Picture(3, 1500),
      Sound(2100), Picture(4, 2000), Sound(2200)},
     {"picture", "sound@100", "picture", "sound@600"},
     true,
     TimeSpan{1'000'000, 1'000'000}},
    {"a_span_lets_the_sound_go_on_without_pictures",
     {0, std::nullopt},
     100,
     {Picture(0, 100), Sound(600), Sound(1600), Sound(4100), Look(), VideoEnd()},
     {"sound@500", "|1", "sound@3000"},
     false,
     TimeSpan{1'000'000, std::nullopt}},
    {"a_span_from_the_start_ends_after_its_duration",
     {0, std::nullopt},
     100,
     {Sound(100), Picture(0, 100), Sound(600), Picture(1, 600), Sound(1100), Picture(2, 1100)},
     {"picture", "sound@0", "picture", "sound@500"},
     true,
     TimeSpan{std::nullopt, 1'000'000}},
};

// What is ready to go out: "picture", or "sound@T" with the packet's shifted
// time in milliseconds.
void TakeAll(RangeGate& gate, std::vector<std::string>& out) {
    StreamItem item;
    while (gate.Take(item)) {
        if (item.frame) {
            out.push_back("picture");
        } else {
            ASSERT_NE(item.packet, nullptr);
            EXPECT_EQ(item.packet->stream_index, 0) << "the copied index, not the input's";
            EXPECT_EQ(item.packet->pts, item.packet->dts);
            out.push_back("sound@" + std::to_string(item.packet->pts));
        }
        item = StreamItem();
    }
}

class Gating : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gating, KeepsTheCopiedPacketsToTheChosenPictures) {
    const GateCase& gate_case = GetParam();
    // Input stream 0 is the video, stream 1 the sound: the first copied stream.
    RangeGate gate;
    std::vector<std::string> out;
    gate.Open(gate_case.range, gate_case.span, {AVRational{1, 1000}, AVRational{1, 1000}}, {-1, 0}, 1,
              gate_case.offset_ms * 1000);
    for (const GateEvent& event : gate_case.events) {
        if (event.kind == GateEvent::Packet) {
            PacketPtr packet(av_packet_alloc());
            ASSERT_NE(packet, nullptr);
            packet->stream_index = 1;
            packet->pts = event.time_ms;
            packet->dts = event.time_ms;
            gate.Packet(std::move(packet));
        } else if (event.kind == GateEvent::Picture) {
            if (gate.Picture(event.index, event.time_ms * 1000) == RangeGate::Place::Within)
                gate.PassPicture(std::make_unique<VideoFrame>());
        } else if (event.kind == GateEvent::VideoEnd) {
            gate.VideoEnded();
        } else if (event.kind == GateEvent::Unread) {
            gate.PicturesUnreadFrom(event.index);
        } else {
            TakeAll(gate, out);
            std::string look = "|";
            look += std::to_string(gate.held_count());
            out.push_back(look);
        }
    }
    TakeAll(gate, out);
    EXPECT_EQ(out, gate_case.out);
    EXPECT_EQ(gate.AllPastEnd(), gate_case.all_past_end);
}

INSTANTIATE_TEST_SUITE_P(Table, Gating, ::testing::ValuesIn(kGateCases),
                         [](const ::testing::TestParamInfo<GateCase>& gate_case) { return gate_case.param.name; });

}  // namespace
}  // namespace yc
