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
// the sound (input stream 1), a picture (its index), or the video's end.
struct GateEvent {
    enum Kind { Packet, Picture, VideoEnd } kind;
    int64_t time_ms = 0;
    int64_t index = 0;
};

GateEvent Sound(int64_t ms) { return {GateEvent::Packet, ms, 0}; }
GateEvent Picture(int64_t index, int64_t ms) { return {GateEvent::Picture, ms, index}; }
GateEvent VideoEnd() { return {GateEvent::VideoEnd, 0, 0}; }

struct GateCase {
    const char* name;
    FrameRange range;
    int64_t offset_ms;  // the input's start time
    std::vector<GateEvent> events;
    // What goes out, in order: "picture", or "sound@T" with the packet's
    // shifted time in milliseconds.
    std::vector<std::string> out;
    bool all_past_end;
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
};

class Gating : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gating, KeepsTheCopiedPacketsToTheChosenPictures) {
    const GateCase& gate_case = GetParam();
    // Input stream 0 is the video, stream 1 the sound: the first copied stream.
    RangeGate gate;
    gate.Open(gate_case.range, {AVRational{1, 1000}, AVRational{1, 1000}}, {-1, 0}, 1, gate_case.offset_ms * 1000);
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
        } else {
            gate.VideoEnded();
        }
    }
    std::vector<std::string> out;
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
    EXPECT_EQ(out, gate_case.out);
    EXPECT_EQ(gate.AllPastEnd(), gate_case.all_past_end);
}

INSTANTIATE_TEST_SUITE_P(Table, Gating, ::testing::ValuesIn(kGateCases),
                         [](const ::testing::TestParamInfo<GateCase>& gate_case) { return gate_case.param.name; });

}  // namespace
}  // namespace yc
