// MP4 and QuickTime files hold their chapters twice: as a list, and as a
// text track that players show as chapter names. Read from a file, FFmpeg
// turns the track into chapters; read through a pipe, it cannot go back
// for it and presents the track as a subtitle stream. Such a track is
// chapters, not subtitles.
#pragma once

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

// True for a text track of an MP4 or QuickTime input that only repeats
// its chapters: QuickTime text ("text", where subtitles are "tx3g"), not
// enabled for playing, in an input whose chapters are known.
bool IsChapterTrack(const AVFormatContext& format, const AVStream& stream);

}  // namespace yc
