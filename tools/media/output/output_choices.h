// The output choices an FFmpeg user makes with -pix_fmt, -preset, -b:v,
// -c:a and encoder options, checked against the encoder before anything is
// written, and the defaults ycfilter picks where they are not given: a
// pixel format common players decode, a quality that does not visibly
// degrade the filtered pictures, MP4 with its index at the front.
#pragma once

#include <string>
#include <vector>

#include "tools/media/output/output_plan.h"

namespace yc {

// The format --pix-fmt names, among the formats the encoder offers
// (`offered`). Throws std::runtime_error naming the format when FFmpeg does
// not know it, the encoder does not take it, ycfilter cannot write it, or it
// contradicts --depth.
AVPixelFormat RequestedFormat(const std::string& name, const AVCodec& codec, const std::vector<AVPixelFormat>& offered,
                              int depth);

// H.264 and H.265 into the containers players open (.mp4, .mov, .m4v,
// .mkv): 4:2:0 first, 8-bit (High profile) or 10-bit for HDR sources
// (Main 10), unless the user asked for a depth (that depth, still 4:2:0),
// --keep-format or --lossless. Odd sides cannot be coded as 4:2:0: 4:4:4
// of the same depth comes first then, and plan.format_note says so.
void PreferPlayableFormat(OutputPlan& plan, const OutputRequest& request, const StreamInfo& source, int width,
                          int height);

// --encoder-preset, --bitrate and --encoder-opt against the plan's encoder:
// throws std::runtime_error naming the option, the key or the value the
// encoder refuses. Copies them into the plan.
void CheckEncoderSettings(OutputPlan& plan, const OutputRequest& request);

// The encoder --audio names: an encoder (libopus, aac, pcm_s16le) or a
// codec (opus, mp3, vorbis), whose preferred encoder is taken. Throws
// std::runtime_error when there is none or it does not encode sound.
const AVCodec* FindAudioEncoder(const std::string& name);

// Adds `params` (key=value:key=value) to an encoder's x264-params or
// x265-params in `options`, after what is there already.
void AddCodecParams(AVDictionary** options, const std::string& key, const std::string& params);

// The user's preset and options as an encoder's dictionary, after
// ycfilter's own defaults so that the user's win.
void AddUserEncoderOptions(const OutputPlan& plan, AVDictionary** options);

// Options for the muxer: MP4 and QuickTime files with their index (moov)
// in front of the media, so that playback over the web starts at once.
void AddMuxerOptions(const AVOutputFormat& container, AVDictionary** options);

// Whether the muxer is one of the MP4/QuickTime family.
bool IsMovFamily(const AVOutputFormat& container);

}  // namespace yc
