// How the samples of a frame that OBS hands an async video filter map onto
// the colour conversion: the pixel format and the range. YCbCr frames keep
// their samples' meaning on the way to the host's YCbCr image, so their
// matrix (which OBS passes only as the matrix it draws them with) plays no
// part; the range does, and OBS passes it as full_range.
#pragma once

#include <obs.h>

#include <optional>

#include "tools/media/conversion/colour_traits.h"

namespace yc::obs_filter {

// FFmpeg's name for the layout of an OBS pixel format; AV_PIX_FMT_NONE for
// formats the conversion does not read (packed AYUV).
AVPixelFormat PixelFormatOf(video_format format);

// The conversion's view of `frame`: nullopt when its format is not read.
// RGB frames take the matrix of an untagged picture of their height, as
// ycfilter does; chroma is taken as sited left, as MPEG video is.
std::optional<ColourTraits> TraitsOf(const obs_source_frame& frame);

// An AVFrame that points at `frame`'s planes (no copy): what the converter
// reads and writes.
AVFrame ViewOf(const obs_source_frame& frame, AVPixelFormat format);

}  // namespace yc::obs_filter
