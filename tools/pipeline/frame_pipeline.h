// Streams frames from a source through the filter to a sink with bounded
// memory, in five stages that overlap, each on threads of its own: read
// and decode, convert to the working image, filter, convert for the
// encoder, encode and write. A queue of a few items joins each pair of
// stages. Copied packets travel the same queues to keep their order
// relative to the pictures. The filter stage may run several pictures at
// once (frame threads, each with a filter instance of its own), and so may
// the two conversions (the lanes the source and the sink offer, each with a
// converter of its own); pictures leave every stage in the order they came.
#pragma once

#include <functional>
#include <string>

#include "tools/pipeline/frame_stream.h"
#include "tools/pipeline/stage_times.h"

namespace yc {

// Items waiting between two stages. The decoder's and the encoder's
// pictures are smaller than the working image (6 bytes a pixel, 50 MB at
// 4K) but not small (12 MB at 4K in 4:2:0), and the filter paces every
// stage, so one of them waits on either end, as one working image waits on
// each side of the filter. The conversion into the working image starts
// only once there is room for its result, and the encoder's conversion
// keeps the room of each image it works on until it has ended it, so that
// however long the video at most frame threads + conversion lanes into the
// image + conversion lanes out of it working images are held, one more
// with several frame threads (3 with one of each): one per lane converting
// or waiting for the filter, one per frame thread in the filter stage and,
// with several, the one it hands on, and one per lane of the encoder's
// conversion waiting for it or in it.
constexpr size_t kQueuedPictures = 1;
constexpr size_t kQueuedWorkingImages = 1;

struct FilterStage {
    // Filters one picture in place; `frame_thread` (0..frame_threads-1) names the
    // thread, which alone calls it with that number. Frame thread 0 runs on the
    // thread that called RunPipeline.
    std::function<void(VideoFrame&, int frame_thread)> filter;
    int frame_threads = 1;
    // If set, runs on each picture in order, after its conversion and before
    // the frame threads get it, until it returns true; it may change every
    // frame thread's settings while `filter` leaves pictures alone.
    std::function<bool(const VideoFrame&)> settle;
    // If set, the stage starts with frame thread 0 alone and, once
    // kMeasuredPictures more pictures than kWarmUpPictures have left it,
    // asks how many frame threads to use from then on (1..frame_threads),
    // given the stages' busy times, the wall time and the process's
    // processor time over those measured pictures. It runs on
    // frame thread 0 between two pictures, while no other one filters.
    std::function<int(const StageTimes&)> choose_frame_threads;
};

// The pictures whose stage times decide the frame threads: after the first
// few, whose times include making buffers and warming caches.
constexpr int64_t kWarmUpPictures = 2;
constexpr int64_t kMeasuredPictures = 6;

// Runs the whole stream and finishes the sink. The first error of any
// stage stops all of them and is rethrown here; an error reading ends the
// stream instead, and is rethrown once the items read before it are
// written. The sink is then left unfinished (so its temporary output is
// discarded), as it is when no picture arrives at all (std::runtime_error
// with `no_frames_error`, unless that is empty: a stream of raw frames may
// hold none). `frame_done` runs as each picture leaves the filter stage, in
// order. Returns each stage's busy time, measured around the stage's own
// work.
StageTimes RunPipeline(StreamSource& source, FrameSink& sink, const FilterStage& filter,
                       const std::function<void()>& frame_done, const std::string& no_frames_error);

// After a run: the source's warning, if any (a short or damaged input whose
// frames before the fault were kept with --keep-partial), on standard error,
// naming where those frames went (`output`, or - for standard output).
void PrintKeptPartialWarning(const StreamSource& source, const std::string& output);

}  // namespace yc
