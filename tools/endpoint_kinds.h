// What INPUT and OUTPUT are, decided in one place from their names and the
// options that say so. Raw PixelYC frames are *.yc files (the extension in
// any case) and - where the command line says which: input with --size,
// output without --format. Anything else is a picture or a video, which
// FFmpeg tells apart: the input by probing it, the output by the muxer its
// name or --format gives (tools/media/output/output_plan.h).
#pragma once

#include <string_view>

namespace yc {

enum class OutputKind { Raw, Picture, Video };

// True for a name ending in .yc in any case (OUT.YC too); - is not one.
bool HasRawFramesExtension(std::string_view path);

// INPUT holds raw frames: a .yc file, or - when --size gives their size;
// - without it is a picture or video for FFmpeg to probe. A build without
// media support reads raw frames only, so there - always is.
bool IsRawInput(std::string_view path, bool size_given);

// OUTPUT gets raw frames: a .yc file, or - without --format.
bool IsRawOutput(std::string_view path, bool format_given);

}  // namespace yc
