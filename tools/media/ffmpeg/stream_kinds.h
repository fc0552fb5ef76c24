// The kinds of stream an input holds and what ycfilter does with each, one
// row per kind: the source reads which kinds it passes on and which run
// without gaps (for joining MPEG-TS pieces), the sink which option chooses
// a kind's fate, which containers hold it and how messages name it.
#pragma once

#include <iterator>

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

struct StreamKind {
    // What becomes of a stream of this kind: the video stream is decoded
    // and filtered; copied kinds pass as packets (sound is re-encoded where
    // --audio names an encoder); ignored kinds are not written.
    enum class Fate { Filtered, Copied, Ignored };
    // Which containers can hold the kind as it is: those that say they
    // take its codec, or Matroska alone (attachments are Matroska's own).
    enum class Holders { TakingTheCodec, MatroskaOnly };

    AVMediaType type;
    const char* name;    // in messages: "sound"
    const char* option;  // the option that chooses the stream or its fate; nullptr: none
    Fate fate;
    Holders holders;
    bool continuous;  // timestamps run without gaps (subtitles have them)
};

inline constexpr StreamKind kStreamKinds[] = {
    {AVMEDIA_TYPE_VIDEO, "video", "--video-stream", StreamKind::Fate::Filtered, StreamKind::Holders::TakingTheCodec,
     true},
    {AVMEDIA_TYPE_AUDIO, "sound", "--audio", StreamKind::Fate::Copied, StreamKind::Holders::TakingTheCodec, true},
    {AVMEDIA_TYPE_SUBTITLE, "subtitle", "--subtitles", StreamKind::Fate::Copied, StreamKind::Holders::TakingTheCodec,
     false},
    {AVMEDIA_TYPE_ATTACHMENT, "attachment", nullptr, StreamKind::Fate::Copied, StreamKind::Holders::MatroskaOnly,
     false},
    {AVMEDIA_TYPE_DATA, "data", nullptr, StreamKind::Fate::Ignored, StreamKind::Holders::TakingTheCodec, false},
};

// The row of `type`; kinds FFmpeg cannot name are treated as data.
constexpr const StreamKind& KindOf(AVMediaType type) {
    for (const StreamKind& kind : kStreamKinds)
        if (kind.type == type) return kind;
    return kStreamKinds[std::size(kStreamKinds) - 1];
}

}  // namespace yc
