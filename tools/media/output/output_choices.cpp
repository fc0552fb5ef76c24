/*
 * Checks the user's output settings against the chosen encoder and muxer before anything is
 * written, and later turns the plan's settings into FFmpeg option dictionaries. RequestedFormat
 * and PreferPlayableFormat pick or reorder plan.formats, front first. CheckEncoderSettings tries
 * each user option on a scratch encoder context that is never opened, and copies the options into
 * the plan only when all of them pass. AddUserEncoderOptions, AddCodecParams and AddMuxerOptions
 * then fill the dictionaries used to open the encoder and write the header.
 */
#include "tools/media/output/output_choices.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/media/conversion/colour_conversion.h"

namespace yc {

namespace {

// Frees the scratch context on every way out of CheckEncoderSettings, the throws included.
struct ContextGuard {
    AVCodecContext* context = nullptr;
    ~ContextGuard() { avcodec_free_context(&context); }
};

bool IsPlanarYuv(const AVPixFmtDescriptor& desc) {
    return !(desc.flags & AV_PIX_FMT_FLAG_RGB) && !(desc.flags & AV_PIX_FMT_FLAG_ALPHA) && desc.nb_components == 3;
}

// The first of `formats` that is YCbCr of the given subsampling and depth.
std::vector<AVPixelFormat>::iterator FindYuv(std::vector<AVPixelFormat>& formats, int log2_chroma, int depth) {
    // log2_chroma 1 halves chroma both ways (4:2:0), and 0 keeps it full (4:4:4). The yuvj formats
    // are passed over, as they fix full range. Returns formats.end() when nothing matches.
    return std::find_if(formats.begin(), formats.end(), [&](AVPixelFormat format) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        return desc && IsPlanarYuv(*desc) && desc->log2_chroma_w == log2_chroma && desc->log2_chroma_h == log2_chroma &&
               desc->comp[0].depth == depth && std::strncmp(desc->name, "yuvj", 4) != 0;
    });
}

std::string Names(const std::vector<AVPixelFormat>& formats) {
    std::string names;
    for (AVPixelFormat format : formats) {
        // Lists only formats ycfilter can write, so a message never suggests one that
        // RequestedFormat would refuse. The result may be empty.
        if (!ColourConverter::IsDirectFormat(format)) continue;
        if (!names.empty()) names += ", ";
        names += av_get_pix_fmt_name(format);
    }
    return names;
}

// x264's and x265's preset names: both encoders take any string at first
// and fail only when opened, with a message of their own.
bool IsX26xPreset(const std::string& name) {
    for (const char* preset :
         {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow", "placebo"})
        if (name == preset) return true;
    return false;
}

// Sets one option on a scratch context of the encoder, as avcodec_open2
// would, and says what went wrong in the user's terms.
void TrySetting(AVCodecContext& context, const std::string& option, const std::string& key, const std::string& value) {
    // AV_OPT_SEARCH_CHILDREN reaches the encoder's private options as well as the generic ones.
    // Nothing is opened here, so a value the encoder refuses only on opening passes this check.
    const int error = av_opt_set(&context, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    const std::string encoder = context.codec->name;
    if (error == AVERROR_OPTION_NOT_FOUND)
        throw std::runtime_error(option + ": the " + encoder + " encoder has no option '" + key +
                                 "' (ffmpeg -h encoder=" + encoder + " lists its options)");
    if (error < 0)
        throw std::runtime_error(option + ": the " + encoder + " encoder's option '" + key + "' does not take '" +
                                 value + "' (" + AvErrorText(error) + ")");
}

// Encoder options that say how timestamps count: set otherwise than from
// the source, they stretch or squeeze the video (time_base=1/1 turns 2
// seconds into 49).
bool IsTimingSetting(const std::string& key) {
    for (const char* timing : {"time_base", "ticks_per_frame", "framerate", "r"})
        if (key == timing) return true;
    return false;
}

}  // namespace

bool IsMovFamily(const AVOutputFormat& container) {
    for (const char* name : {"mp4", "mov", "ipod", "3gp", "3g2", "psp", "ismv", "f4v"})
        if (std::strcmp(container.name, name) == 0) return true;
    return false;
}

AVPixelFormat RequestedFormat(const std::string& name, const AVCodec& codec, const std::vector<AVPixelFormat>& offered,
                              int depth) {
    const AVPixelFormat format = av_get_pix_fmt(name.c_str());
    // The checks run from broad to narrow: an unknown name, then a format the encoder does not
    // offer, then one ycfilter cannot write, then the wrong depth. Each message names the first
    // check that fails.
    if (format == AV_PIX_FMT_NONE)
        throw std::runtime_error("--pix-fmt " + name +
                                 " is not a pixel format FFmpeg knows (ffmpeg -pix_fmts lists them)");
    if (std::find(offered.begin(), offered.end(), format) == offered.end())
        throw std::runtime_error("--pix-fmt " + name + ": the " + codec.name + " encoder does not take it (it takes " +
                                 Names(offered) + ")");
    if (!ColourConverter::IsDirectFormat(format))
        throw std::runtime_error("--pix-fmt " + name + ": ycfilter cannot write " + name + " pictures (the " +
                                 codec.name + " encoder also takes " + Names(offered) + ")");
    const int bits = av_pix_fmt_desc_get(format)->comp[0].depth;
    // depth 0 means --depth was not given. For example, --pix-fmt yuv420p10le with --depth 8 gives
    // bits 10, so it throws.
    if (depth != 0 && bits != depth)
        throw std::runtime_error("--pix-fmt " + name + " has " + std::to_string(bits) + " bits per sample, not the " +
                                 std::to_string(depth) + " of --depth");
    return format;
}

void PreferPlayableFormat(OutputPlan& plan, const OutputRequest& request, const StreamInfo& source, int width,
                          int height) {
    if (request.keep_format || request.lossless || !request.pix_fmt.empty()) return;
    if (plan.codec->id != AV_CODEC_ID_H264 && plan.codec->id != AV_CODEC_ID_HEVC) return;
    const std::string container = plan.container->name;
    if (!IsMovFamily(*plan.container) && container != "matroska") return;
    // PQ and HLG pictures band at 8 bits; HDR players decode 10.
    const int depth = request.depth.value_or(IsHdr(source) ? 10 : 8);
    const bool odd = width % 2 != 0 || height % 2 != 0;
    std::vector<AVPixelFormat>& formats = plan.formats;
    // This is 4:2:0 of the chosen depth, such as a 10-bit one for an HDR source without --depth.
    // It must exist even for odd sizes; otherwise the ranking stands.
    auto playable = FindYuv(formats, 1, depth);
    if (playable == formats.end()) return;  // the encoder has no such format: keep the closest
    if (odd) {
        // 4:2:0 codes chroma for pairs of lines and columns: an odd side
        // has none for its last one. Dropping or inventing a line would
        // change the picture, so the chroma is kept in full, with a note.
        auto full = FindYuv(formats, 0, depth);
        if (full == formats.end()) return;
        // std::rotate moves the found format to the front and keeps the others in their ranked
        // order behind it. For example, 1919x1080 at 8 bits puts 8-bit 4:4:4 first. With no 4:4:4
        // at that depth, the ranking stands and no note is set.
        std::rotate(formats.begin(), full, full + 1);
        plan.format_note = std::to_string(width) + "x" + std::to_string(height) +
                           " has an odd side, which 4:2:0 cannot code: writing " +
                           av_get_pix_fmt_name(formats.front()) + " (" +
                           (plan.codec->id == AV_CODEC_ID_H264 ? "H.264 High 4:4:4 Predictive" : "H.265 RExt") +
                           "), which some players cannot play; an even size plays everywhere";
        return;
    }
    std::rotate(formats.begin(), playable, playable + 1);
}

void CheckEncoderSettings(OutputPlan& plan, const OutputRequest& request) {
    const std::string encoder = plan.codec->name;
    if (request.bit_rate && request.crf)
        throw std::runtime_error("--bitrate and --crf both set the quality: give one of them");
    ContextGuard scratch;
    scratch.context = avcodec_alloc_context3(plan.codec);
    if (!scratch.context) throw std::runtime_error("out of memory opening the " + encoder + " encoder");
    // The address of priv_class stands for an object of that class: av_opt_find with
    // AV_OPT_SEARCH_FAKE_OBJ looks up options on it without an encoder instance and only reads it.
    void* codec_class = const_cast<AVClass**>(&plan.codec->priv_class);
    if (!request.encoder_preset.empty()) {
        // An encoder without a private class has no preset option at all.
        if (!plan.codec->priv_class || !av_opt_find(codec_class, "preset", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            throw std::runtime_error("--encoder-preset: the " + encoder + " encoder has no presets");
        if ((encoder == "libx264" || encoder == "libx265") && !IsX26xPreset(request.encoder_preset))
            throw std::runtime_error("--encoder-preset " + request.encoder_preset + ": the " + encoder +
                                     " encoder's presets are ultrafast, superfast, veryfast, faster, fast, medium, "
                                     "slow, slower, veryslow and placebo");
        TrySetting(*scratch.context, "--encoder-preset", "preset", request.encoder_preset);
    }
    for (const auto& [key, value] : request.encoder_options) {
        // Timing keys are refused before TrySetting, so even a value the encoder would accept is
        // turned down.
        if (IsTimingSetting(key))
            throw std::runtime_error("--encoder-opt " + key + "=" + value +
                                     ": ycfilter sets the encoder's timing from the input's timestamps, which this "
                                     "would change: leave it out");
        TrySetting(*scratch.context, "--encoder-opt " + key + "=" + value, key, value);
    }
    if (request.bit_rate) {
        const AVCodecDescriptor* coding = avcodec_descriptor_get(plan.codec->id);
        // Only a codec whose descriptor lacks the lossy property is refused; with no descriptor,
        // --bitrate goes through.
        if (coding && !(coding->props & AV_CODEC_PROP_LOSSY))
            throw std::runtime_error("--bitrate: the " + encoder + " encoder is lossless and has no bit rate to set");
    }
    // Reached only when every check has passed, so after a throw the plan keeps its earlier
    // preset, bit rate and options.
    plan.encoder_preset = request.encoder_preset;
    plan.bit_rate = request.bit_rate;
    plan.encoder_options = request.encoder_options;
}

const AVCodec* FindAudioEncoder(const std::string& name) {
    const AVCodec* codec = nullptr;
    // A codec's name (opus, mp3) means its preferred encoder, which FFmpeg
    // gives as the first that is not experimental (libopus before opus).
    if (const AVCodecDescriptor* coding = avcodec_descriptor_get_by_name(name.c_str());
        coding && coding->type == AVMEDIA_TYPE_AUDIO)
        codec = avcodec_find_encoder(coding->id);
    // A name that is not an audio codec (an encoder name such as libopus, or a video codec's name)
    // is looked up as an encoder. A video encoder found that way is refused just below.
    if (!codec) codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec)
        throw std::runtime_error("--audio " + name +
                                 ": no such sound encoder (copy, none, or one of ffmpeg -encoders, e.g. aac, libopus)");
    if (codec->type != AVMEDIA_TYPE_AUDIO)
        throw std::runtime_error("--audio " + name + ": " + name + " does not encode sound");
    return codec;
}

void AddCodecParams(AVDictionary** options, const std::string& key, const std::string& params) {
    const AVDictionaryEntry* earlier = av_dict_get(*options, key.c_str(), nullptr, 0);
    // For example, an existing 'bframes=0' and params 'ref=4' give 'bframes=0:ref=4'. With no
    // earlier entry, the params stand alone.
    const std::string joined = earlier ? std::string(earlier->value) + ":" + params : params;
    av_dict_set(options, key.c_str(), joined.c_str(), 0);
}

void AddUserEncoderOptions(const OutputPlan& plan, AVDictionary** options) {
    // With flags 0, av_dict_set replaces an entry of the same key, so the user's preset and plain
    // options overwrite defaults already in the dictionary.
    if (!plan.encoder_preset.empty()) av_dict_set(options, "preset", plan.encoder_preset.c_str(), 0);
    for (const auto& [key, value] : plan.encoder_options) {
        // x264-params and x265-params hold many settings: the user's come
        // after ycfilter's own, which they may override one by one.
        if (key.size() > 7 && key.compare(key.size() - 7, 7, "-params") == 0)
            AddCodecParams(options, key, value);
        else
            av_dict_set(options, key.c_str(), value.c_str(), 0);
    }
}

void AddMuxerOptions(const AVOutputFormat& container, AVDictionary** options) {
    // The '+' adds faststart to the movflags the muxer would otherwise have, rather than replacing
    // them.
    if (IsMovFamily(container)) av_dict_set(options, "movflags", "+faststart", 0);
}

}  // namespace yc
