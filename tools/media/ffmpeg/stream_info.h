// What a media source knows of its streams beyond the pictures and packets
// it hands the pipeline: the streams copied unchanged, the video's
// properties, chapters and metadata.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tools/media/conversion/colour_traits.h"
#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/pipeline/frame_stream.h"

namespace yc {

// AV_TIME_BASE_Q, without the C compound literal that C++ does not have.
inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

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

// A source that also says what a sink needs to know before the first
// picture.
class FrameSource : public StreamSource {
public:
    virtual const StreamInfo& info() const = 0;
};

}  // namespace yc
