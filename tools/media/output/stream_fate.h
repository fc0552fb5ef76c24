// What becomes of each sound and subtitle stream in the chosen container:
// copied, re-encoded, converted or dropped, and the note or refusal that
// tells the user why. By default sound is copied where the container
// holds it and its usual players play it, and re-encoded to the
// container's usual codec otherwise; text subtitles are converted to the
// container's text format where they cannot be copied, and bitmap ones
// that cannot go are dropped. --audio copy and --subtitles copy are
// strict: what cannot be copied is refused, naming a way out that works.
#pragma once

#include <string>

#include "tools/media/output/output_plan.h"

namespace yc {

struct StreamFate {
    enum class Action { Copy, Drop, EncodeSound, ConvertText } action = Action::Copy;
    const AVCodec* encoder = nullptr;  // for EncodeSound and ConvertText
    std::string note;                  // why the stream is not copied as it is; empty: nothing to say
};

// How the output is named in messages: `into` as in "cannot go into
// .webm", `holder` as in "a .webm file cannot hold".
struct OutputNaming {
    std::string into;
    std::string holder;
};

// Throws std::runtime_error when the stream cannot be written as the user
// asked, naming the stream and the options that get past it.
StreamFate DecideFate(const OutputPlan& plan, const CopiedStream& stream, const OutputNaming& naming);

// The codec a re-encoded sound stream gets in this container: the one its
// usual players expect (AAC for MP4 and QuickTime, Opus for WebM, Vorbis
// for Ogg, MP2 for MPEG program streams, the muxer's own elsewhere).
AVCodecID UsualSoundCodec(const AVOutputFormat& container);

// The sample rate the container's muxer insists on (MXF: 48 kHz), or 0.
int RequiredSampleRate(const AVOutputFormat& container);

// Whether the container's muxer ends the video where the sound ends (MXF
// writes whole edit units of every stream), so re-encoded sound must run
// to the video's end.
bool SoundMustLastAsLongAsTheVideo(const AVOutputFormat& container);

// Whether the container can hold the stream copied as it is. Muxers that
// cannot say in advance (Ogg, MPEG program streams, MXF, SWF) are asked by
// writing a header of that stream alone into memory.
bool HoldsCopied(const AVOutputFormat& container, const AVCodecParameters& parameters);

}  // namespace yc
