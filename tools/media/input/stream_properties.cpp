#include "tools/media/input/stream_properties.h"

#include <algorithm>
#include <vector>

namespace yc {

void CopyStreamProperties(const AVFormatContext& format, const AVStream& video, const AVFrame& picture,
                          FrameRange range, const TimeSpan& span, int64_t offset, StreamInfo& info) {
    // The pictures say whether they are interlaced, as FFmpeg's own tool
    // takes it: a container's field order that disagrees with them is
    // wrong. Where both agree on the first field, the container's finer
    // order (TB against TT) stays.
    const AVFieldOrder declared = video.codecpar->field_order;
    if (!picture.interlaced_frame) {
        info.field_order = AV_FIELD_PROGRESSIVE;
    } else {
        const bool declared_top_first = declared == AV_FIELD_TT || declared == AV_FIELD_TB;
        const bool declared_bottom_first = declared == AV_FIELD_BB || declared == AV_FIELD_BT;
        info.field_order = picture.top_field_first ? (declared_top_first ? declared : AV_FIELD_TT)
                                                   : (declared_bottom_first ? declared : AV_FIELD_BB);
    }
    info.video_disposition = video.disposition;
    AVDictionary* metadata = nullptr;
    av_dict_copy(&metadata, video.metadata, 0);
    info.video_metadata.reset(metadata);
    for (int i = 0; i < video.nb_side_data; ++i) {
        const AVPacketSideData& side = video.side_data[i];
        info.side_data.push_back({side.type, std::vector<uint8_t>(side.data, side.data + side.size)});
    }
    // HDR10 descriptions that arrive with the pictures (HEVC's SEI) become
    // stream-wide, where containers store them.
    auto from_frame = [&](AVFrameSideDataType frame_type, AVPacketSideDataType stream_type) {
        for (const SideData& side : info.side_data)
            if (side.type == stream_type) return;
        if (const AVFrameSideData* side = av_frame_get_side_data(&picture, frame_type))
            info.side_data.push_back({stream_type, std::vector<uint8_t>(side->data, side->data + side->size)});
    };
    from_frame(AV_FRAME_DATA_MASTERING_DISPLAY_METADATA, AV_PKT_DATA_MASTERING_DISPLAY_METADATA);
    from_frame(AV_FRAME_DATA_CONTENT_LIGHT_LEVEL, AV_PKT_DATA_CONTENT_LIGHT_LEVEL);

    // Chapters move with the output's time line: shifted to its start,
    // clipped to the chosen frames (a span starts at the offset).
    const double rate = av_q2d(info.frame_rate);
    int64_t first =
        offset + (range.first > 0 && rate > 0 ? static_cast<int64_t>(range.first / rate * AV_TIME_BASE) : 0);
    int64_t last = range.end && rate > 0 ? offset + static_cast<int64_t>(*range.end / rate * AV_TIME_BASE) : INT64_MAX;
    if (!span.empty()) {
        first = offset;
        last = span.duration ? offset + *span.duration : INT64_MAX;
    }
    for (unsigned i = 0; i < format.nb_chapters; ++i) {
        const AVChapter& source = *format.chapters[i];
        const int64_t start = av_rescale_q(source.start, source.time_base, kMicroseconds);
        const int64_t end = av_rescale_q(source.end, source.time_base, kMicroseconds);
        if (end <= first || start >= last) continue;
        Chapter chapter;
        chapter.id = source.id;
        chapter.time_base = kMicroseconds;
        chapter.start = std::max(start, first) - first;
        chapter.end = std::min(end, last) - first;
        AVDictionary* chapter_metadata = nullptr;
        av_dict_copy(&chapter_metadata, source.metadata, 0);
        chapter.metadata.reset(chapter_metadata);
        info.chapters.push_back(std::move(chapter));
    }
}

}  // namespace yc
