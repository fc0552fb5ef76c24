// The frame pipeline with several pictures filtered (and converted) at once:
// whatever order the frame threads and conversion lanes finish in, pictures
// and packets leave in the order they came, no lane is in two calls at once,
// the first picture's hook runs before any filtering, and the first error
// stops the run without finishing the output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/media/ffmpeg/stream_info.h"
#include "tools/pipeline/frame_pipeline.h"

namespace yc {
namespace {

using namespace std::chrono_literals;

// A lane of a conversion in two calls at once is a fault: the lane's
// converter would be shared.
class LaneUse {
public:
    explicit LaneUse(int lanes) : busy_(static_cast<size_t>(lanes)) {}
    void Enter(int lane) {
        ASSERT_GE(lane, 0);
        ASSERT_LT(lane, static_cast<int>(busy_.size()));
        EXPECT_FALSE(busy_[static_cast<size_t>(lane)].exchange(true)) << "lane " << lane << " in two calls";
        ++used_;
    }
    void Leave(int lane) { busy_[static_cast<size_t>(lane)] = false; }
    int used() const { return used_; }

private:
    std::vector<std::atomic<bool>> busy_;
    std::atomic<int> used_{0};
};

// Uneven work, so that later pictures often finish first.
void UnevenWait(int64_t number) { std::this_thread::sleep_for(std::chrono::microseconds((number * 7919) % 13 * 150)); }

// Item i is a packet when i % 5 == 2, else a picture whose first sample
// holds i. With several lanes it converts unevenly, and checks its lanes.
class CountingSource : public StreamSource {
public:
    explicit CountingSource(int items, int lanes = 1) : items_(items), lanes_(lanes), use_(lanes) {}
    bool Next(StreamItem& item) override {
        if (next_ == items_) return false;
        const int number = next_++;
        if (number % 5 == 2) {
            item.packet.reset(av_packet_alloc());
            item.packet->pts = number;
        } else {
            item.frame = std::make_unique<VideoFrame>();
            item.frame->pts = number;
        }
        return true;
    }
    void Convert(VideoFrame& frame, int lane) override {
        use_.Enter(lane);
        if (lanes_ > 1) UnevenWait(frame.pts + 5);
        frame.image = YcImage(4, 2, 4);
        frame.image.row(0)[0].y = static_cast<int16_t>(frame.pts);
        use_.Leave(lane);
    }
    int conversion_lanes() const override { return lanes_; }

private:
    int items_;
    int next_ = 0;
    int lanes_;
    LaneUse use_;
};

class RecordingSink : public FrameSink {
public:
    explicit RecordingSink(int lanes = 1) : lanes_(lanes), use_(lanes) {}
    void Prepare(VideoFrame& frame, int lane) override {
        use_.Enter(lane);
        if (lanes_ > 1) UnevenWait(frame.pts + 11);
        use_.Leave(lane);
    }
    int preparation_lanes() const override { return lanes_; }
    void WriteFrame(VideoFrame& frame) override {
        // The filter below adds 1000 to the first sample.
        EXPECT_EQ(frame.image.row(0)[0].y, frame.pts + 1000) << "picture " << frame.pts;
        order.push_back(frame.pts);
    }
    void WritePacket(AVPacket& packet) override { order.push_back(packet.pts); }
    void Finish() override { finished = true; }
    std::vector<int64_t> order;
    bool finished = false;

private:
    int lanes_;
    LaneUse use_;
};

struct FrameThreadsCase {
    int frame_threads;
    int items;
    int conversion_lanes = 1;  // each way
};

class PipelineFrameThreads : public ::testing::TestWithParam<FrameThreadsCase> {};

TEST_P(PipelineFrameThreads, KeepTheOrderAndRunTheHookFirst) {
    const FrameThreadsCase c = GetParam();
    CountingSource source(c.items, c.conversion_lanes);
    RecordingSink sink(c.conversion_lanes);
    std::atomic<int> filtered{0};
    std::atomic<int> hooks{0};
    std::mutex used_mutex;
    std::vector<int> used(static_cast<size_t>(c.frame_threads), 0);
    FilterStage stage;
    stage.frame_threads = c.frame_threads;
    stage.settle = [&](const VideoFrame& frame) {
        EXPECT_EQ(filtered.load(), 0);
        EXPECT_EQ(frame.pts, 0);
        EXPECT_EQ(frame.image.row(0)[0].y, 0) << "the hook sees the converted picture";
        ++hooks;
        return true;
    };
    stage.filter = [&](VideoFrame& frame, int frame_thread) {
        EXPECT_GE(frame_thread, 0);
        EXPECT_LT(frame_thread, c.frame_threads);
        EXPECT_EQ(hooks.load(), 1);
        {
            std::lock_guard lock(used_mutex);
            ++used[static_cast<size_t>(frame_thread)];
        }
        UnevenWait(frame.pts);
        frame.image.row(0)[0].y = static_cast<int16_t>(frame.image.row(0)[0].y + 1000);
        ++filtered;
    };
    RunPipeline(source, sink, stage, nullptr, "no frames");
    EXPECT_TRUE(sink.finished);
    ASSERT_EQ(sink.order.size(), static_cast<size_t>(c.items));
    for (int i = 0; i < c.items; ++i) EXPECT_EQ(sink.order[static_cast<size_t>(i)], i);
    EXPECT_EQ(hooks.load(), 1);
    int pictures = 0;
    for (int i = 0; i < c.items; ++i) pictures += i % 5 == 2 ? 0 : 1;
    EXPECT_EQ(filtered.load(), pictures);
    if (c.frame_threads > 1 && pictures >= 40) {
        int busy = 0;
        for (int count : used) busy += count > 0 ? 1 : 0;
        EXPECT_GT(busy, 1) << "only one frame thread filtered";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PipelineFrameThreads,
                         ::testing::Values(FrameThreadsCase{1, 60}, FrameThreadsCase{2, 60}, FrameThreadsCase{3, 61},
                                           FrameThreadsCase{5, 80}, FrameThreadsCase{4, 1}, FrameThreadsCase{4, 3},
                                           // conversions of several pictures at once, each way
                                           FrameThreadsCase{1, 60, 2}, FrameThreadsCase{3, 61, 3},
                                           FrameThreadsCase{2, 3, 4}));

TEST(PipelineFrameThreadsErrors, TheFirstErrorStopsEveryStageAndLeavesTheOutputUnfinished) {
    for (int frame_threads : {1, 3}) {
        CountingSource source(200);
        RecordingSink sink;
        FilterStage stage;
        stage.frame_threads = frame_threads;
        stage.filter = [](VideoFrame& frame, int) {
            if (frame.pts == 41) throw std::runtime_error("picture 41 failed");
            frame.image.row(0)[0].y = static_cast<int16_t>(frame.image.row(0)[0].y + 1000);
        };
        try {
            RunPipeline(source, sink, stage, nullptr, "no frames");
            FAIL() << "no error with " << frame_threads << " frame threads";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "picture 41 failed");
        }
        EXPECT_FALSE(sink.finished);
        // Whatever reached the sink came in order and stopped before 41.
        for (size_t i = 0; i < sink.order.size(); ++i) EXPECT_EQ(sink.order[i], static_cast<int64_t>(i));
        EXPECT_LE(sink.order.size(), 41u);
    }
}

TEST(PipelineFrameThreadsErrors, AnEmptyStreamIsAnErrorOnlyWhenSaidSo) {
    for (int frame_threads : {1, 4}) {
        FilterStage stage;
        stage.frame_threads = frame_threads;
        stage.filter = [](VideoFrame&, int) { FAIL() << "nothing to filter"; };
        CountingSource empty(0);
        RecordingSink sink;
        EXPECT_THROW(RunPipeline(empty, sink, stage, nullptr, "holds no frames"), std::runtime_error);
        EXPECT_FALSE(sink.finished);
        CountingSource empty_raw(0);
        RunPipeline(empty_raw, sink, stage, nullptr, "");
        EXPECT_TRUE(sink.finished);
    }
}

// Frame threads chosen on the way: frame thread 0 filters alone until the
// choice, which comes once, on the times of the measured pictures only, and
// lets exactly the chosen number filter from then on, in order; a stream
// too short to measure ends with the other frame threads never used.
struct ChoiceRunCase {
    const char* name;
    int frame_threads;
    int chosen;
    int items;
};

class PipelineChosenFrameThreads : public ::testing::TestWithParam<ChoiceRunCase> {};

TEST_P(PipelineChosenFrameThreads, OnlyTheFirstFiltersUntilTheChoiceAndTheChosenAfterIt) {
    const ChoiceRunCase c = GetParam();
    CountingSource source(c.items);
    RecordingSink sink;
    std::atomic<int64_t> filtered{0};
    std::atomic<int> choices{0};
    std::atomic<int64_t> filtered_at_choice{-1};
    std::mutex used_mutex;
    std::vector<int> used_before(static_cast<size_t>(c.frame_threads), 0);
    std::vector<int> used_after(static_cast<size_t>(c.frame_threads), 0);
    FilterStage stage;
    stage.frame_threads = c.frame_threads;
    stage.filter = [&](VideoFrame& frame, int frame_thread) {
        {
            std::lock_guard lock(used_mutex);
            auto& used = choices.load() == 0 ? used_before : used_after;
            ++used[static_cast<size_t>(frame_thread)];
        }
        UnevenWait(frame.pts);
        frame.image.row(0)[0].y = static_cast<int16_t>(frame.image.row(0)[0].y + 1000);
        ++filtered;
    };
    stage.choose_frame_threads = [&](const StageTimes& alone) {
        EXPECT_EQ(alone.frames, kMeasuredPictures);
        EXPECT_GT(alone.filter_ns, 0);
        filtered_at_choice = filtered.load();
        ++choices;
        return c.chosen;
    };
    const StageTimes times = RunPipeline(source, sink, stage, nullptr, "no frames");
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sink.order.size(), static_cast<size_t>(c.items));
    for (int i = 0; i < c.items; ++i) EXPECT_EQ(sink.order[static_cast<size_t>(i)], i);
    int pictures = 0;
    for (int i = 0; i < c.items; ++i) pictures += i % 5 == 2 ? 0 : 1;
    EXPECT_EQ(filtered.load(), pictures);
    if (pictures < kWarmUpPictures + kMeasuredPictures) {
        EXPECT_EQ(choices.load(), 0);
        EXPECT_EQ(times.frame_threads, 1);
    } else {
        EXPECT_EQ(choices.load(), 1);
        EXPECT_EQ(filtered_at_choice.load(), kWarmUpPictures + kMeasuredPictures);
        EXPECT_EQ(times.frame_threads, c.chosen);
    }
    for (int t = 1; t < c.frame_threads; ++t)
        EXPECT_EQ(used_before[static_cast<size_t>(t)], 0) << "frame thread " << t << " filtered before the choice";
    int busy_after = 0;
    for (int t = 0; t < c.frame_threads; ++t) {
        if (t >= c.chosen) {
            EXPECT_EQ(used_after[static_cast<size_t>(t)], 0) << "frame thread " << t << " not chosen";
        }
        busy_after += used_after[static_cast<size_t>(t)] > 0 ? 1 : 0;
    }
    if (c.chosen > 1 && pictures >= 40) {
        EXPECT_GT(busy_after, 1) << "the chosen frame threads did not join";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PipelineChosenFrameThreads,
                         ::testing::Values(ChoiceRunCase{"all of them", 3, 3, 80}, ChoiceRunCase{"one", 3, 1, 60},
                                           ChoiceRunCase{"two of four", 4, 2, 80},
                                           ChoiceRunCase{"too short to measure", 3, 3, 7}));

// Every stage waits a known time per item, a different one each, so that a
// stage measured around the wrong work, or not at all, shows too little.
constexpr std::chrono::milliseconds kReadWait{1}, kToHostWait{2}, kFilterWait{3}, kFromHostWait{4}, kWriteWait{5};

class WaitingSource : public CountingSource {
public:
    using CountingSource::CountingSource;
    bool Next(StreamItem& item) override {
        std::this_thread::sleep_for(kReadWait);
        return CountingSource::Next(item);
    }
    void Convert(VideoFrame& frame, int lane) override {
        std::this_thread::sleep_for(kToHostWait);
        CountingSource::Convert(frame, lane);
    }
};

class WaitingSink : public RecordingSink {
public:
    void Prepare(VideoFrame&, int) override { std::this_thread::sleep_for(kFromHostWait); }
    void WriteFrame(VideoFrame& frame) override {
        std::this_thread::sleep_for(kWriteWait);
        RecordingSink::WriteFrame(frame);
    }
};

TEST(PipelineStageTimes, EachStageIsMeasuredAroundItsOwnWorkAndHandedBackByItsRun) {
    constexpr int kItems = 12;  // items 2 and 7 are packets
    constexpr int64_t kPictures = 10;
    auto at_least = [](std::chrono::milliseconds wait, int64_t times) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() * times;
    };
    for (int frame_threads : {1, 3}) {
        // Two runs in one process: the second's totals are its own.
        for (int run = 0; run < 2; ++run) {
            WaitingSource source(kItems);
            WaitingSink sink;
            FilterStage stage;
            stage.frame_threads = frame_threads;
            stage.filter = [](VideoFrame& frame, int) {
                std::this_thread::sleep_for(kFilterWait);
                frame.image.row(0)[0].y = static_cast<int16_t>(frame.image.row(0)[0].y + 1000);
            };
            const StageTimes times = RunPipeline(source, sink, stage, nullptr, "no frames");
            SCOPED_TRACE(std::to_string(frame_threads) + " frame threads, run " + std::to_string(run));
            EXPECT_EQ(times.frames, kPictures);
            EXPECT_EQ(times.frame_threads, frame_threads);
            EXPECT_GE(times.read_ns, at_least(kReadWait, kItems + 1));  // the last call finds the end
            EXPECT_GE(times.to_host_ns, at_least(kToHostWait, kPictures));
            EXPECT_GE(times.filter_ns, at_least(kFilterWait, kPictures));
            EXPECT_GE(times.from_host_ns, at_least(kFromHostWait, kPictures));
            EXPECT_GE(times.write_ns, at_least(kWriteWait, kPictures));
        }
    }
}

// Working images are the run's big allocations (50 MB each at 4K): the
// source makes one per picture as it converts it, and the sink drops it
// once it has converted it for the encoder, as a video sink does. However
// the stages' speeds compare, few of them may be held at once: one per
// conversion lane made or waiting for the filter, one per frame thread in
// the filter stage (and, with several, the one being handed on), and one
// per lane of the encoder's conversion waiting for it or in it.
class ImageCounts {
public:
    void Made() {
        const int now = ++live_;
        int seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {}
    }
    void Dropped() { --live_; }
    int peak() const { return peak_; }

private:
    std::atomic<int> live_{0};
    std::atomic<int> peak_{0};
};

class ImageMakingSource : public CountingSource {
public:
    ImageMakingSource(int items, int lanes, ImageCounts& counts) : CountingSource(items, lanes), counts_(counts) {}
    void Convert(VideoFrame& frame, int lane) override {
        CountingSource::Convert(frame, lane);
        counts_.Made();
    }

private:
    ImageCounts& counts_;
};

class ImageDroppingSink : public FrameSink {
public:
    ImageDroppingSink(ImageCounts& counts, std::chrono::microseconds prepare_wait, std::chrono::microseconds write_wait,
                      int lanes)
        : counts_(counts), prepare_wait_(prepare_wait), write_wait_(write_wait), lanes_(lanes) {}
    void Prepare(VideoFrame& frame, int) override {
        std::this_thread::sleep_for(prepare_wait_);
        frame.image = YcImage();
        counts_.Dropped();
    }
    int preparation_lanes() const override { return lanes_; }
    void WriteFrame(VideoFrame&) override {
        std::this_thread::sleep_for(write_wait_);
        ++written;
    }
    void WritePacket(AVPacket&) override {}
    void Finish() override {}
    int written = 0;

private:
    ImageCounts& counts_;
    std::chrono::microseconds prepare_wait_;
    std::chrono::microseconds write_wait_;
    int lanes_;
};

struct HeldImagesCase {
    const char* slowest;
    int frame_threads;
    std::chrono::microseconds filter_wait, prepare_wait, write_wait;
    int most_images;
    int conversion_lanes = 1;  // each way
};

class PipelineHeldImages : public ::testing::TestWithParam<HeldImagesCase> {};

TEST_P(PipelineHeldImages, FewWorkingImagesAreHeldAtOnce) {
    const HeldImagesCase c = GetParam();
    constexpr int kItems = 60;  // 48 pictures, 12 packets
    ImageCounts counts;
    ImageMakingSource source(kItems, c.conversion_lanes, counts);
    ImageDroppingSink sink(counts, c.prepare_wait, c.write_wait, c.conversion_lanes);
    FilterStage stage;
    stage.frame_threads = c.frame_threads;
    stage.filter = [&](VideoFrame&, int) { std::this_thread::sleep_for(c.filter_wait); };
    RunPipeline(source, sink, stage, nullptr, "no frames");
    SCOPED_TRACE(std::string(c.slowest) + " slowest, " + std::to_string(c.frame_threads) + " frame threads, " +
                 std::to_string(c.conversion_lanes) + " conversion lanes");
    EXPECT_EQ(sink.written, 48);
    // Every stage but the slowest one runs ahead until it waits, so the
    // queues in front of the slowest stage fill up.
    EXPECT_GE(counts.peak(), 2);
    EXPECT_LE(counts.peak(), c.most_images);
}

INSTANTIATE_TEST_SUITE_P(Table, PipelineHeldImages,
                         ::testing::Values(HeldImagesCase{"filter", 1, 2000us, 0us, 0us, 3},
                                           HeldImagesCase{"writer", 1, 0us, 0us, 2000us, 3},
                                           HeldImagesCase{"encoder conversion", 1, 0us, 2000us, 0us, 3},
                                           HeldImagesCase{"filter", 3, 4000us, 0us, 0us, 6},
                                           HeldImagesCase{"writer", 3, 0us, 0us, 2000us, 6},
                                           HeldImagesCase{"encoder conversion", 3, 0us, 2000us, 0us, 6},
                                           // Each conversion lane holds an image of its own.
                                           HeldImagesCase{"filter", 1, 2000us, 0us, 0us, 5, 2},
                                           HeldImagesCase{"writer", 3, 0us, 0us, 2000us, 8, 2},
                                           HeldImagesCase{"encoder conversion", 3, 0us, 2000us, 0us, 8, 2}));

}  // namespace
}  // namespace yc
