// Chooses how an output file is written from its name and the options:
// raw frames, a single picture, or a video in a container, with the
// encoder, its pixel format and colour description.
#pragma once

#include <optional>
#include <string>

#include "tools/media/stream_types.h"

namespace yc {

enum class OutputKind { Raw, Picture, Video };

struct OutputRequest {
    std::string path;
    std::string codec;        // empty: the default for the extension
    std::optional<int> crf;
    std::optional<int> depth;  // bits per sample; pictures default to 8
    bool overwrite = false;    // replace an existing file
};

struct OutputPlan {
    OutputKind kind = OutputKind::Raw;
    const AVOutputFormat* container = nullptr;
    const AVCodec* codec = nullptr;
    ColourTraits colour;  // of the encoded pictures
    std::optional<int> crf;
    bool overwrite = false;
};

// True for names that mean raw PixelYC frames: *.yc, or - for a pipe.
bool IsRawPath(const std::string& path);

// Throws std::runtime_error naming the problem: an unknown extension or
// codec, a codec the container cannot hold, no usable pixel format.
OutputPlan PlanOutput(const OutputRequest& request, const StreamInfo& source, int width, int height);

}  // namespace yc
