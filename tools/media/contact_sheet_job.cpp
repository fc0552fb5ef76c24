/*
 * Builds one picture, a contact sheet of a single source frame filtered at every combination of
 * the sweep values. Sweeps are resolved and the output is checked to be a picture before any frame
 * is decoded. It then takes the first frame with a picture, crops it, optionally applies --preset
 * auto from that frame, and has DrawSheet tile the filtered crops. The sheet goes to a PictureSink
 * that is finished at the end.
 */
#include "tools/media/contact_sheet_job.h"

#include <memory>
#include <stdexcept>

#include "host/filter_threads.h"
#include "tools/contact_sheet.h"
#include "tools/filter_presets.h"
#include "tools/media/ffmpeg_log.h"
#include "tools/media/media_source.h"
#include "tools/media/picture_sink.h"
#include "tools/media/raw_endpoints.h"

namespace yc {

void WriteContactSheet(FilterHost& host, const ContactSheetJob& job) {
    CaptureFfmpegLog();
    // Keys, values and their number are checked before any input is read.
    const std::vector<SweepAxis> axes = ResolveSweeps(host, job.sweeps);
    // The range covers only job.first_frame, so the source yields at most that one frame.
    const FrameRange range{job.first_frame, job.first_frame + 1};
    std::unique_ptr<FrameSource> source;
    // The pitch rounds the width up to a multiple of 32, e.g. a width of 1000 gives a pitch of
    // 1024.
    if (IsRawInputPath(job.input, job.raw_width))
        source = std::make_unique<RawSource>(job.input, job.raw_width, job.raw_height, (job.raw_width + 31) / 32 * 32,
                                             range, false);
    else
        source = std::make_unique<MediaSource>(job.input, range, 0, false);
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
    // Items without a frame are skipped. Running out of items means the range selected nothing, or
    // the input is empty.
    while (!item.frame) {
        if (!source->Next(item))
            throw std::runtime_error(job.first_frame > 0 ? "--frames selects no frames of " + job.input
                                                         : job.input + " holds no frames");
    }
    VideoFrame& frame = *item.frame;
    source->Convert(frame);
    // An explicit crop is checked against the decoded size. Without one, DetailedCrop picks the
    // rectangle from the picture itself.
    const CropRect crop =
        job.crop ? CheckedCrop(*job.crop, frame.image.width(), frame.image.height()) : DetailedCrop(frame.image);
    // The noise is measured on the whole frame before cropping, and job.apply_settings runs as the
    // overrides, after the preset.
    if (job.auto_preset) ApplyAutoPreset(host, frame.image, job.apply_settings);
    // The thread count is sized for the crop, which is the picture handed to DrawSheet.
    if (job.choose_threads) host.SetThreadCount(DefaultFilterThreads(crop.width, crop.height));

    const SheetLayout layout = PlanSheet(axes, crop.width, crop.height);
    const OutputPlan plan = planned(layout.width, layout.height);
    PictureSink sink(job.output.path, plan, info, layout.width, layout.height);
    VideoFrame sheet;
    // Only the image of the sheet frame is filled; the sink is constructed with the stream info.
    sheet.image = DrawSheet(host, axes, layout, CopyCrop(frame.image, crop));
    sink.WriteFrame(sheet);
    sink.Finish();
}

}  // namespace yc
