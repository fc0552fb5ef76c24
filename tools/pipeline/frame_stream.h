// What flows from a frame source through the filter to a frame sink: the
// pictures in the host's working format and, from a media source, FFmpeg's
// coded pictures and the packets of the streams copied unchanged (sound,
// subtitles). The pipeline only moves FFmpeg's records along, so they are
// named here without FFmpeg's headers; a build without FFmpeg never makes one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/yc_image.h"

struct AVFrame;
struct AVPacket;

namespace yc {

struct PacketDeleter {
    void operator()(AVPacket* packet) const;
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A picture on its way through the stages: decoded (`decoded`), converted
// to the working image and filtered (`image`), converted for the encoder
// (`encoded`). Each conversion runs on a stage of its own.
struct VideoFrame {
    FramePtr decoded;
    YcImage image;
    // The source's alpha, width * height 16-bit codes (65535 opaque), or
    // empty: the host filters colour only, and alpha passes by unchanged.
    std::vector<uint16_t> alpha;
    int64_t pts = 0;  // in the source's video time base
    FramePtr encoded;
};

// One item of the stream: a picture or a copied packet (its stream_index is
// the position of its stream in the source's list of copied streams).
struct StreamItem {
    std::unique_ptr<VideoFrame> frame;
    PacketPtr packet;
};

// Which frames to filter: first <= index < end, counted from 0.
struct FrameRange {
    int64_t first = 0;
    std::optional<int64_t> end;
};

// Which pictures to filter by time, in microseconds from the input's start:
// from the first shown at or after `start`, up to those shown before
// `start` + `duration`. Pictures and video only; empty: every picture.
struct TimeSpan {
    std::optional<int64_t> start;
    std::optional<int64_t> duration;

    bool empty() const { return !start && !duration; }
};

// Where the pipeline's items come from.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // The next item, or false at the end. Throws std::runtime_error.
    virtual bool Next(StreamItem& item) = 0;
    // Turns a picture from Next() into the working image (`image`), on a
    // thread of its own; sources that deliver the image at once do nothing.
    // Up to conversion_lanes() pictures are converted at once, each by a
    // thread of its own that passes its number (0..lanes-1) as `lane`: a
    // lane is never in two calls at once.
    virtual void Convert(VideoFrame&, int lane) { (void)lane; }
    virtual int conversion_lanes() const { return 1; }
    // Why the stream ended before the input did (damaged or cut short,
    // read on with --keep-partial); empty when it was read to its end.
    virtual std::string warning() const { return {}; }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Readies a filtered picture for WriteFrame (the conversion for the
    // encoder), on a thread of its own; optional. Up to preparation_lanes()
    // pictures are readied at once, as Convert does on the source's side.
    virtual void Prepare(VideoFrame&, int lane) { (void)lane; }
    virtual int preparation_lanes() const { return 1; }
    virtual void WriteFrame(VideoFrame& frame) = 0;
    virtual void WritePacket(AVPacket& packet) = 0;
    // Completes the output; without it nothing is left behind.
    virtual void Finish() = 0;
    // Bytes written to the output so far, from any thread; -1 if the sink
    // does not count them.
    virtual int64_t BytesWritten() const { return -1; }
};

}  // namespace yc
