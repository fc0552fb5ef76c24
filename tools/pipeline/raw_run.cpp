#include "tools/pipeline/raw_run.h"

#include <memory>
#include <optional>

#include "tools/pipeline/frame_pipeline.h"
#include "tools/pipeline/interruptible_source.h"
#include "tools/pipeline/raw_endpoints.h"

namespace yc {

void FilterRawFrames(FilterHost& host, const RawRun& run) {
    RawSource source(run.input, run.width, run.height, run.pitch.value_or(DefaultPitch(run.width)), FrameRange{},
                     run.keep_partial);
    // Opened before the first frame is read: an output that cannot be
    // written is refused without consuming the input.
    RawSink sink(run.output, run.overwrite);
    const ThreadShares shares = ShareThreads(run.threads, run.width, run.height);
    FrameThreads frame_threads(host, run.make_instance, shares.frame_threads, shares.filter);
    if (shares.frame_threads_chosen) frame_threads.StartAlone(shares.budget);
    // With --keep-partial, Ctrl-C ends the stream and keeps what was read.
    std::optional<InterruptibleSource> interruptible;
    StreamSource& frames = run.keep_partial ? interruptible.emplace(source) : static_cast<StreamSource&>(source);
    // An empty stream of raw frames filters to an empty one.
    RunPipeline(frames, sink,
                FilterStageOver(frame_threads, run.auto_preset ? StageSettings::ChosenFromStream : StageSettings::AsSet,
                                run.apply_settings),
                nullptr, std::string());
    PrintKeptPartialWarning(frames, run.output);
}

}  // namespace yc
