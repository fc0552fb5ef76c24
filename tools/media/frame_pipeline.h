// Streams frames from a source through the filter to a sink with bounded
// memory, in five stages that overlap, each on a thread of its own: read
// and decode, convert to the working image, filter (the calling thread),
// convert for the encoder, encode and write. A queue of a few items joins
// each pair of stages. Copied packets travel the same queues to keep their
// order relative to the pictures.
#pragma once

#include <functional>
#include <string>

#include "tools/media/progress_line.h"
#include "tools/media/stream_types.h"

namespace yc {

// Items waiting between two stages; with the one each stage works on, at
// most a dozen or so pictures are in memory however long the video.
constexpr size_t kQueuedItems = 2;

// Runs the whole stream and finishes the sink. The first error of any
// stage stops all of them and is rethrown here; the sink is then left
// unfinished (so its temporary output is discarded), as it is when no
// picture arrives at all (std::runtime_error with `no_frames_error`, unless
// that is empty: a stream of raw frames may hold none).
void RunPipeline(FrameSource& source, FrameSink& sink, const std::function<void(VideoFrame&)>& filter,
                 ProgressLine& progress, const std::string& no_frames_error);

}  // namespace yc
