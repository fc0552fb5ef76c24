#include "tools/pipeline/raw_run.h"

#include <cstdio>
#include <memory>

#include "tools/filter_presets.h"
#include "tools/pipeline/frame_pipeline.h"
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
    FilterStage stage;
    stage.frame_threads = frame_threads.count();
    if (run.auto_preset) {
        stage.before_first = [&](const VideoFrame& frame) {
            ApplyAutoPreset(host, frame.image, run.apply_settings);
            frame_threads.CopyControlsFromPrimary();
        };
    }
    stage.filter = [&](VideoFrame& frame, int frame_thread) {
        frame_threads.host(frame_thread).ProcessFrame(frame.image);
    };
    // An empty stream of raw frames filters to an empty one.
    RunPipeline(source, sink, stage, nullptr, std::string());
    if (const std::string warning = source.warning(); !warning.empty())
        std::fprintf(stderr, "ycfilter: warning: %s; %s holds them (--keep-partial)\n", warning.c_str(),
                     run.output == "-" ? "standard output" : run.output.c_str());
}

}  // namespace yc
