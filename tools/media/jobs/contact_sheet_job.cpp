/*
 * Makes a contact sheet from a single frame. It resolves the sweeps first, then opens the input
 * limited to one frame and checks the output is a picture format. After reading that frame it
 * chooses the crop, and optionally a preset and thread count. Only then is the sheet's size known,
 * so the output is planned again at that size before the sink is made and the drawn sheet is
 * written.
 */
#include "tools/media/jobs/contact_sheet_job.h"

#include <memory>
#include <stdexcept>

#include "host/filter_threads.h"
#include "tools/contact_sheet.h"
#include "tools/filter_presets.h"
#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/media/output/still_picture_sink.h"

namespace yc {

void WriteContactSheet(FilterHost& host, const ContactSheetJob& job) {
    CaptureFfmpegLog();
    // Keys, values and their number are checked before any input is read.
    const std::vector<SweepAxis> axes = ResolveSweeps(host, job.sweeps);
    InputRequest first_frame = job.input;
    // Ending the range one past its first frame makes the source read only the sheet's frame.
    first_frame.range.end = first_frame.range.first + 1;
    const std::unique_ptr<FrameSource> source = OpenSource(first_frame);
    const StreamInfo& info = source->info();

    // The picture output is planned first: a sheet cannot go to video or raw frames.
    const auto planned = [&](int32_t width, int32_t height) {
        OutputPlan plan = PlanOutput(job.output, info, width, height);
        if (plan.kind != OutputKind::Picture)
            throw std::runtime_error("--sweep writes one picture: " + job.output.path +
                                     " is not a picture format (give e.g. sheet.png)");
        return plan;
    };
    (void)planned(info.width, info.height);

    StreamItem item;
    // Items without a frame are skipped. Running out means the range is empty, and the message
    // says whether --frames moved its start.
    while (!item.frame) {
        if (!source->Next(item))
            throw std::runtime_error(first_frame.range.first > 0 ? "--frames selects no frames of " + job.input.path
                                                                 : job.input.path + " holds no frames");
    }
    VideoFrame& frame = *item.frame;
    source->Convert(frame, 0);
    const CropRect crop =
        job.crop ? CheckedCrop(*job.crop, frame.image.width(), frame.image.height()) : DetailedCrop(frame.image);
    // Measured on the whole frame, before the crop is taken.
    if (job.auto_preset) ApplyAutoPreset(host, frame.image, job.apply_settings);
    if (job.choose_threads) host.SetThreadCount(DefaultFilterThreads(crop.width, crop.height));

    const SheetLayout layout = PlanSheet(axes, crop.width, crop.height);
    // Planned again because the plan depends on the picture's size, which is the sheet's, not the
    // input's.
    const OutputPlan plan = planned(layout.width, layout.height);
    StillPictureSink sink(job.output.path, plan, info, layout.width, layout.height);
    VideoFrame sheet;
    sheet.image = DrawSheet(host, axes, layout, CopyCrop(frame.image, crop));
    sink.WriteFrame(sheet);
    sink.Finish();
}

}  // namespace yc
