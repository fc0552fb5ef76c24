// Chooses how an output file is written from its name and the options:
// raw frames, a single picture, or a video in a container, with the
// encoder and the pixel formats to offer it, best first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/endpoint_kinds.h"
#include "tools/media/ffmpeg/stream_info.h"
#include "tools/pipeline/thread_budget.h"

namespace yc {

// What becomes of the sound or subtitle streams: by default kept as they
// are where the container holds them and players play them, re-encoded or
// converted otherwise (Auto); kept as they are or refused ("copy");
// dropped ("none"); or re-encoded with the named encoder.
struct StreamChoice {
    enum class Mode { Auto, Copy, Drop, Encode } mode = Mode::Auto;
    std::string codec;  // the encoder's name, for Encode
};

struct OutputRequest {
    std::string path;
    std::string codec;  // empty: the default for the extension
    std::optional<int> crf;
    std::optional<int> depth;  // bits per sample; pictures default to 8
    bool overwrite = false;    // replace an existing file
    bool drop_alpha = false;   // --alpha drop, or pictures shown side by side: the source's alpha is not written
    std::string format;        // --format: an FFmpeg muxer name; needed for media on standard output (-)

    // Encoder settings as FFmpeg's command line has them (-preset, -b:v,
    // -pix_fmt, -KEY VALUE), and what happens to the other streams.
    std::string encoder_preset;                                        // --encoder-preset: the encoder's preset option
    std::optional<int64_t> bit_rate;                                   // --bitrate, bits per second
    std::string pix_fmt;                                               // --pix-fmt: an FFmpeg pixel format name
    std::vector<std::pair<std::string, std::string>> encoder_options;  // --encoder-opt KEY=VALUE
    bool keep_format = false;  // --keep-format: the source's depth and chroma even where players balk
    bool lossless = false;     // --lossless: FFV1 unless --codec names another lossless encoder
    StreamChoice audio;        // --audio copy|none|CODEC
    StreamChoice subtitles;    // --subtitles copy|none
};

struct OutputPlan {
    OutputKind kind = OutputKind::Raw;
    ThreadRequest threads;  // the run's, for the conversion to the encoder's pictures
    const AVOutputFormat* container = nullptr;
    const AVCodec* codec = nullptr;
    // Pixel formats the encoder takes and we can write, closest to the
    // source first. The encoder is opened with the first it accepts: some
    // refuse a format only for some sizes (4:2:0 H.264 needs even sides).
    std::vector<AVPixelFormat> formats;
    std::optional<int> crf;
    bool overwrite = false;
    std::string encoder_preset;
    std::optional<int64_t> bit_rate;
    std::vector<std::pair<std::string, std::string>> encoder_options;
    bool lossless = false;  // --lossless: the encoder codes every sample exactly
    // Why the pixel format is not the one the source would suggest (a
    // player-friendly choice, an odd size); printed as a note, or empty.
    std::string format_note;
    // What becomes of the source's alpha: kept; dropped as asked; or
    // dropped because the encoder cannot keep it, which holds only while
    // every picture is opaque (the encoder refuses the first transparent one).
    enum class Alpha { None, Kept, Dropped, DroppedWhileOpaque } alpha = Alpha::None;
    // The pictures are turned upright as the source's display matrix says,
    // so the matrix is not written with them.
    bool display_turned = false;
    StreamChoice audio;
    StreamChoice subtitles;
    const AVCodec* audio_codec = nullptr;  // for StreamChoice::Mode::Encode
};

// The muxer --format names: FFmpeg's short names, and y4m for
// yuv4mpegpipe. Throws std::runtime_error for an unknown name, and for
// muxers that write files of their own (segments, playlists, picture
// sequences on a pipe).
const AVOutputFormat* ContainerNamed(const std::string& name, const std::string& path);

// Throws std::runtime_error naming the problem: an unknown extension or
// codec, a codec the container cannot hold, no usable pixel format.
OutputPlan PlanOutput(const OutputRequest& request, const StreamInfo& source, int width, int height);

// Whether the source is HDR video: PQ (HDR10) or HLG transfer. Such
// pictures band visibly at 8 bits.
bool IsHdr(const StreamInfo& source);

// How pictures in `format` are described and converted when the plan's
// encoder writes them for this source.
ColourTraits OutputTraits(const OutputPlan& plan, const StreamInfo& source, AVPixelFormat format, int height);

// Whether a container can hold a stream of this codec, at the compliance
// level we mux at. Containers that cannot tell are given the benefit of
// the doubt: writing the header says for sure.
bool ContainerTakes(const AVOutputFormat* container, AVCodecID codec);

}  // namespace yc
