// The frame source and frame sink that every input and output implements,
// and what flows from one through the filter to the other: the pictures of
// the video in the host's working format, and the packets of the streams
// that are copied unchanged (sound, subtitles).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/yc_image.h"
#include "tools/media/conversion/colour_traits.h"
#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

// AV_TIME_BASE_Q, without the C compound literal that C++ does not have.
inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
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
// the position of its stream in StreamInfo::copied).
struct StreamItem {
    std::unique_ptr<VideoFrame> frame;
    PacketPtr packet;
};

struct CodecParametersDeleter {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

// A sound, subtitle or attachment stream copied as it is.
struct CopiedStream {
    std::unique_ptr<AVCodecParameters, CodecParametersDeleter> parameters;
    AVRational time_base{1, 1000};
    int disposition = 0;
    std::unique_ptr<AVDictionary, DictionaryDeleter> metadata;
    int source_index = 0;  // in the input file, for messages
};

// Stream-wide side data of the video: display matrix (rotation), HDR
// mastering display and content light levels, stereo mode and the like.
struct SideData {
    AVPacketSideDataType type;
    std::vector<uint8_t> bytes;
};

struct Chapter {
    int64_t id = 0;
    AVRational time_base{1, 1000};
    int64_t start = 0;
    int64_t end = 0;
    std::unique_ptr<AVDictionary, DictionaryDeleter> metadata;
};

// What a sink needs to know about the source before the first picture.
struct StreamInfo {
    int width = 0;
    int height = 0;
    // AV_PIX_FMT_NONE for raw frames: they carry no format of their own.
    ColourTraits colour;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVRational time_base{1, 25};
    AVRational frame_rate{25, 1};
    AVRational aspect{0, 1};  // sample aspect ratio; 0/1 unknown
    AVFieldOrder field_order = AV_FIELD_UNKNOWN;
    std::vector<SideData> side_data;
    std::unique_ptr<AVDictionary, DictionaryDeleter> video_metadata;
    int video_disposition = 0;
    int64_t frame_count = -1;        // of the selected frames; -1 unknown
    bool frame_count_exact = false;  // counted, not estimated from a duration
    std::vector<CopiedStream> copied;
    std::unique_ptr<AVDictionary, DictionaryDeleter> metadata;  // the file's own
    std::vector<Chapter> chapters;                              // on the output's time line
    std::vector<int> other_video;  // indices of the input's video streams not filtered (not written)
};

// Which frames to filter: first <= index < end, counted from 0.
struct FrameRange {
    int64_t first = 0;
    std::optional<int64_t> end;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual const StreamInfo& info() const = 0;
    // The next item, or false at the end. Throws std::runtime_error.
    virtual bool Next(StreamItem& item) = 0;
    // Turns a picture from Next() into the working image (`image`), on a
    // thread of its own; sources that deliver the image at once do nothing.
    virtual void Convert(VideoFrame&) {}
    // Why the stream ended before the input did (damaged or cut short,
    // read on with --keep-partial); empty when it was read to its end.
    virtual std::string warning() const { return {}; }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Readies a filtered picture for WriteFrame (the conversion for the
    // encoder), on a thread of its own; optional.
    virtual void Prepare(VideoFrame&) {}
    virtual void WriteFrame(VideoFrame& frame) = 0;
    virtual void WritePacket(AVPacket& packet) = 0;
    // Completes the output; without it nothing is left behind.
    virtual void Finish() = 0;
};

}  // namespace yc
