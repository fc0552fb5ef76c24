// Streams frames from a source through the filter to a sink with bounded
// memory: a reader thread decodes, the calling thread filters and a writer
// thread encodes, with a queue of a few frames between each pair so that
// the three overlap. Copied packets travel the same queues to keep their
// order relative to the pictures.
#pragma once

#include <functional>
#include <string>

#include "tools/media/progress_line.h"
#include "tools/media/stream_types.h"

namespace yc {

// Frames waiting between two stages; with the one each stage works on, at
// most a handful of pictures are in memory however long the video.
constexpr size_t kQueuedItems = 4;

// Runs the whole stream and finishes the sink. The first error of any
// stage stops all of them and is rethrown here; the sink is then left
// unfinished (so its temporary output is discarded), as it is when no
// picture arrives at all (std::runtime_error with `no_frames_error`).
void RunPipeline(FrameSource& source, FrameSink& sink, const std::function<void(VideoFrame&)>& filter,
                 ProgressLine& progress, const std::string& no_frames_error);

}  // namespace yc
