/*
 * Decides what happens to each sound, subtitle or other stream copied from the input: kept as it
 * is, re-encoded, converted to text subtitles, dropped, or refused with an error. DecideFate
 * handles drops first and then hands sound and subtitles to SoundFate and SubtitleFate. A table of
 * container habits keyed by muxer name overrides FFmpeg's defaults for the sound codec, the codecs
 * players play, text subtitles, sample rate and accepted subtitle codecs. HoldsCopied answers
 * whether a muxer takes a stream, and writes a trial header into memory when FFmpeg's query cannot
 * tell.
 */
#include "tools/media/output/stream_fate.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/media/ffmpeg/stream_kinds.h"
#include "tools/media/output/output_choices.h"

namespace yc {

namespace {

// What a family of containers is usually played with: the sound codec a
// re-encoded stream gets, the sound codecs its usual players play (empty:
// whatever the muxer takes), the text subtitle format it holds, a sample
// rate the muxer insists on (0: any), and the only subtitle codecs it holds
// where its muxer would take any (empty: the muxer says).
struct ContainerHabits {
    // Matched exactly against the muxer's short name; HabitsOf returns the first row that lists
    // it.
    std::vector<std::string> muxers;
    AVCodecID sound;
    // Empty: PlayersPlay counts any codec as played, so only the mp4 family's row restricts the
    // choice.
    std::vector<AVCodecID> played;
    AVCodecID text_subtitles;
    int sample_rate;
    std::vector<AVCodecID> subtitles;
};

// Built once, on the first call, and shared by every later lookup.
const std::vector<ContainerHabits>& Habits() {
    static const std::vector<ContainerHabits> habits = {
        // Vorbis, Opus or FLAC in MP4 are legal, but QuickTime, phones and
        // television sets stay silent on them.
        {{"mp4", "mov", "ipod", "3gp", "3g2", "psp", "ismv", "f4v"},
         AV_CODEC_ID_AAC,
         {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3, AV_CODEC_ID_ALAC, AV_CODEC_ID_PCM_S16BE,
          AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_F32BE,
          AV_CODEC_ID_PCM_F32LE},
         AV_CODEC_ID_MOV_TEXT,
         0,
         {}},
        {{"webm"}, AV_CODEC_ID_OPUS, {}, AV_CODEC_ID_WEBVTT, 0, {}},
        {{"ogg", "ogv", "oga"}, AV_CODEC_ID_VORBIS, {}, AV_CODEC_ID_NONE, 0, {}},
        // The MPEG muxer writes any subtitle packets as DVD subpictures.
        {{"mpeg", "vob", "svcd", "dvd", "vcd"}, AV_CODEC_ID_MP2, {}, AV_CODEC_ID_NONE, 0, {AV_CODEC_ID_DVD_SUBTITLE}},
        {{"matroska"}, AV_CODEC_ID_VORBIS, {}, AV_CODEC_ID_ASS, 0, {}},
        {{"mxf"}, AV_CODEC_ID_PCM_S16LE, {}, AV_CODEC_ID_NONE, 48'000, {}},
    };
    return habits;
}

// Null for a muxer in no row; callers then fall back to the muxer's own defaults or answers.
const ContainerHabits* HabitsOf(const AVOutputFormat& container) {
    for (const ContainerHabits& row : Habits())
        if (std::find(row.muxers.begin(), row.muxers.end(), container.name) != row.muxers.end()) return &row;
    return nullptr;
}

// For an "mp4" muxer and Opus, the row is found, its list is not empty and Opus is not in it, so
// this returns false.
bool PlayersPlay(const AVOutputFormat& container, AVCodecID codec) {
    const ContainerHabits* habits = HabitsOf(container);
    return !habits || habits->played.empty() ||
           std::find(habits->played.begin(), habits->played.end(), codec) != habits->played.end();
}

// Containers that hold pictures only (GIF, Y4M, picture sequences).
bool HoldsPicturesOnly(const AVOutputFormat& container) {
    // A muxer with no default sound codec and no default subtitle codec is taken to hold pictures
    // only.
    return container.audio_codec == AV_CODEC_ID_NONE && container.subtitle_codec == AV_CODEC_ID_NONE;
}

bool Decodable(AVCodecID codec) { return codec != AV_CODEC_ID_NONE && avcodec_find_decoder(codec) != nullptr; }

// An unknown codec has no descriptor and counts as not text.
bool IsTextSubtitle(AVCodecID codec) {
    const AVCodecDescriptor* coding = avcodec_descriptor_get(codec);
    return coding && (coding->props & AV_CODEC_PROP_TEXT_SUB);
}

// The encoder a re-encoded sound stream gets, if FFmpeg has one.
const AVCodec* UsualSoundEncoder(const AVOutputFormat& container) {
    // Null when there is no usual codec, the container refuses it, or FindAudioEncoder throws
    // because FFmpeg has no such encoder; callers read null as "cannot re-encode".
    const AVCodecID codec = UsualSoundCodec(container);
    if (codec == AV_CODEC_ID_NONE || !ContainerTakes(&container, codec)) return nullptr;
    try {
        return FindAudioEncoder(avcodec_get_name(codec));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// The encoder text subtitles are converted with for this container.
const AVCodec* TextSubtitleEncoder(const AVOutputFormat& container) {
    const ContainerHabits* habits = HabitsOf(container);
    // A habits row wins even when its text codec is NONE, so ogg, mpeg and mxf get no text encoder
    // whatever the muxer's default.
    const AVCodecID codec = habits ? habits->text_subtitles : container.subtitle_codec;
    // Picture subtitle codecs are refused here: only text is converted.
    if (codec == AV_CODEC_ID_NONE || !IsTextSubtitle(codec)) return nullptr;
    return avcodec_find_encoder(codec);
}

std::string StreamName(const CopiedStream& stream) { return "stream #" + std::to_string(stream.source_index); }

// "aac sound (stream #1)", "subtitles of a codec FFmpeg does not know (stream #2)".
std::string Described(const CopiedStream& stream, const std::string& kind) {
    const AVCodecID id = stream.parameters->codec_id;
    if (id == AV_CODEC_ID_NONE) return kind + " of a codec FFmpeg does not know (" + StreamName(stream) + ")";
    return std::string(avcodec_get_name(id)) + " " + kind + " (" + StreamName(stream) + ")";
}

// An explicit Encode is checked only against the container. Copy keeps the stream or throws. Auto
// keeps it where it is held and either played or impossible to re-encode, and otherwise re-encodes
// it with the container's usual encoder or throws.
StreamFate SoundFate(const OutputPlan& plan, const CopiedStream& stream, const OutputNaming& naming) {
    const AVOutputFormat& container = *plan.container;
    const AVCodecID id = stream.parameters->codec_id;
    const AVCodec* usual = UsualSoundEncoder(container);
    if (plan.audio.mode == StreamChoice::Mode::Encode) {
        // plan.audio_codec is read without a null check, so a plan with Mode::Encode must carry an
        // encoder.
        if (!ContainerTakes(&container, plan.audio_codec->id))
            throw std::runtime_error("--audio " + plan.audio.codec + ": " + naming.holder + " cannot hold " +
                                     avcodec_get_name(plan.audio_codec->id) + " sound" +
                                     (usual ? std::string(" (--audio ") + usual->name + " re-encodes for it)" : ""));
        return {StreamFate::Action::EncodeSound, plan.audio_codec, ""};
    }
    const bool held = HoldsCopied(container, *stream.parameters);
    const bool reencodable = usual && Decodable(id);
    const std::string what = Described(stream, "sound");
    if (plan.audio.mode == StreamChoice::Mode::Copy) {
        if (held) return {};
        throw std::runtime_error(what + " cannot go into " + naming.into + ": " +
                                 (reencodable ? std::string("--audio ") + usual->name + " re-encodes it, " : "") +
                                 "--audio none drops it");
    }
    // Opus in mp4 that the muxer holds is not played there; with a decoder and an AAC encoder it
    // is re-encoded with the note about usual players.
    if (held && (PlayersPlay(container, id) || !reencodable)) return {};
    // Reached only when the stream is not held, so the message names which half is missing: a
    // decoder or the container's encoder.
    if (!reencodable)
        throw std::runtime_error(what + " cannot go into " + naming.into + " and " +
                                 (Decodable(id) ? "has no encoder here to re-encode it" : "cannot be decoded") +
                                 ": --audio none drops it");
    const std::string why =
        held ? ", whose usual players do not play it (--audio copy keeps it as it is)" : ", which cannot hold it";
    return {StreamFate::Action::EncodeSound, usual,
            what + " is re-encoded as " + avcodec_get_name(usual->id) + " for " + naming.into + why};
}

// A held stream returns at once whatever the mode. Copy therefore always throws, and Auto converts
// text subtitles or drops the rest with a note.
StreamFate SubtitleFate(const OutputPlan& plan, const CopiedStream& stream, const OutputNaming& naming) {
    const AVOutputFormat& container = *plan.container;
    const AVCodecID id = stream.parameters->codec_id;
    if (HoldsCopied(container, *stream.parameters)) return {};
    const std::string what = Described(stream, "subtitles");
    const AVCodec* text = IsTextSubtitle(id) && Decodable(id) ? TextSubtitleEncoder(container) : nullptr;
    // .mkv is suggested only when the target is not already matroska and matroska would hold the
    // stream.
    const AVOutputFormat* matroska = av_guess_format("matroska", nullptr, nullptr);
    const bool mkv_holds =
        matroska && std::strcmp(container.name, "matroska") != 0 && HoldsCopied(*matroska, *stream.parameters);
    if (plan.subtitles.mode == StreamChoice::Mode::Copy) {
        throw std::runtime_error(
            what + " cannot go into " + naming.into + ": --subtitles none drops them" +
            (text ? std::string(", without --subtitles copy they become ") + avcodec_get_name(text->id) : "") +
            (mkv_holds ? ", .mkv holds them" : ""));
    }
    if (text)
        return {StreamFate::Action::ConvertText, text,
                what + " become " + avcodec_get_name(text->id) + " for " + naming.into +
                    ", which cannot hold them as they are"};
    // A drop with a note, not an error: --subtitles none is needed only to silence it.
    return {StreamFate::Action::Drop, nullptr,
            what + " are not written: " + naming.holder + " cannot hold them" +
                (IsTextSubtitle(id) ? "" : " and they are pictures, not text") +
                (mkv_holds ? " (.mkv holds them)" : "")};
}

}  // namespace

// With no habits row, the muxer's own default sound codec is used.
AVCodecID UsualSoundCodec(const AVOutputFormat& container) {
    const ContainerHabits* habits = HabitsOf(container);
    return habits ? habits->sound : container.audio_codec;
}

// 0: any rate is accepted.
int RequiredSampleRate(const AVOutputFormat& container) {
    const ContainerHabits* habits = HabitsOf(container);
    return habits ? habits->sample_rate : 0;
}

bool SoundMustLastAsLongAsTheVideo(const AVOutputFormat& container) { return std::strcmp(container.name, "mxf") == 0; }

bool HoldsCopied(const AVOutputFormat& container, const AVCodecParameters& parameters) {
    const ContainerHabits* habits = HabitsOf(container);
    // Subtitles are checked only against a non-empty habits list, so the MPEG family holds only
    // DVD subpictures whatever the query says.
    if (parameters.codec_type == AVMEDIA_TYPE_SUBTITLE && habits && !habits->subtitles.empty())
        return std::find(habits->subtitles.begin(), habits->subtitles.end(), parameters.codec_id) !=
               habits->subtitles.end();
    const int answer = avformat_query_codec(&container, parameters.codec_id, FF_COMPLIANCE_EXPERIMENTAL);
    // AVERROR_PATCHWELCOME means the muxer cannot tell; any other answer is final, with only a
    // positive value meaning yes.
    if (answer != AVERROR_PATCHWELCOME) return answer > 0;
    AVFormatContext* muxer = nullptr;
    if (avformat_alloc_output_context2(&muxer, &container, nullptr, nullptr) < 0) return false;
    bool held = false;
    AVStream* trial = avformat_new_stream(muxer, nullptr);
    if (trial && avcodec_parameters_copy(trial->codecpar, &parameters) >= 0 && avio_open_dyn_buf(&muxer->pb) >= 0) {
        // A zero tag lets the muxer choose its own tag instead of refusing one that belonged to
        // the source's container.
        trial->codecpar->codec_tag = 0;
        trial->time_base = AVRational{1, 90'000};
        muxer->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        held = avformat_write_header(muxer, nullptr) >= 0;
        uint8_t* bytes = nullptr;
        // The memory buffer is closed, its bytes freed and pb cleared before
        // avformat_free_context.
        avio_close_dyn_buf(muxer->pb, &bytes);
        av_free(bytes);
        muxer->pb = nullptr;
    }
    avformat_free_context(muxer);
    TakeFfmpegError();  // the trial's refusal is an answer, not an error of the run
    return held;
}

StreamFate DecideFate(const OutputPlan& plan, const CopiedStream& stream, const OutputNaming& naming) {
    const AVMediaType type = stream.parameters->codec_type;
    // Streams other than sound and subtitles get the default Auto choice, so they are never
    // dropped on request.
    const StreamChoice choice = type == AVMEDIA_TYPE_AUDIO      ? plan.audio
                                : type == AVMEDIA_TYPE_SUBTITLE ? plan.subtitles
                                                                : StreamChoice{};
    // Drops come before any check, so --audio none or --subtitles none never throws, and
    // pictures-only containers silently lose every other stream.
    if (HoldsPicturesOnly(*plan.container) || choice.mode == StreamChoice::Mode::Drop)
        return {StreamFate::Action::Drop, nullptr, ""};
    if (type == AVMEDIA_TYPE_AUDIO) return SoundFate(plan, stream, naming);
    if (type == AVMEDIA_TYPE_SUBTITLE) return SubtitleFate(plan, stream, naming);
    const StreamKind& kind = KindOf(type);
    // MatroskaOnly kinds count as held only by the muxer named exactly "matroska"; all other kinds
    // ask the muxer.
    const bool held = kind.holders == StreamKind::Holders::MatroskaOnly
                          ? std::strcmp(plan.container->name, "matroska") == 0
                          : HoldsCopied(*plan.container, *stream.parameters);
    if (!held)
        throw std::runtime_error(naming.holder + " cannot hold the input's " + kind.name + " " + StreamName(stream) +
                                 " (" + avcodec_get_name(stream.parameters->codec_id) +
                                 ") unchanged; write .mkv instead");
    return {};
}

}  // namespace yc
