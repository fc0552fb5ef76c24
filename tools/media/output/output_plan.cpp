#include "tools/media/output/output_plan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tools/media/conversion/colour_conversion.h"
#include "tools/media/output/output_choices.h"

namespace yc {

namespace {

// The crf a lossy encoder gets unless --crf says otherwise: visually
// transparent for x264.
constexpr int kDefaultX264Crf = 18;

std::vector<AVPixelFormat> SupportedFormats(const AVCodec* codec) {
    std::vector<AVPixelFormat> formats;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    const void* list = nullptr;
    int count = 0;
    if (avcodec_get_supported_config(nullptr, codec, AV_CODEC_CONFIG_PIX_FORMAT, 0, &list, &count) >= 0 && list)
        formats.assign(static_cast<const AVPixelFormat*>(list), static_cast<const AVPixelFormat*>(list) + count);
#else
    for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) formats.push_back(*f);
#endif
    return formats;
}

// Encoders that take any format they are given (rawvideo, and the frames
// the Y4M muxer writes itself) are offered the formats the container can
// describe.
std::vector<AVPixelFormat> FormatsForAnyFormatEncoder(const AVOutputFormat* container) {
    if (std::strcmp(container->name, "yuv4mpegpipe") == 0)
        return {AV_PIX_FMT_YUV420P,     AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV444P,     AV_PIX_FMT_YUV411P,
                AV_PIX_FMT_YUV440P,     AV_PIX_FMT_GRAY8,       AV_PIX_FMT_GRAY16LE,    AV_PIX_FMT_YUV420P10LE,
                AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_YUV422P12LE,
                AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV420P16LE, AV_PIX_FMT_YUV422P16LE, AV_PIX_FMT_YUV444P16LE};
    return {AV_PIX_FMT_YUV420P,     AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV444P,     AV_PIX_FMT_YUV420P10LE,
            AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV444P16LE, AV_PIX_FMT_GRAY8,
            AV_PIX_FMT_GRAY16LE,    AV_PIX_FMT_RGB24,       AV_PIX_FMT_RGB48LE,     AV_PIX_FMT_RGBA,
            AV_PIX_FMT_YUVA420P,    AV_PIX_FMT_YUVA444P,    AV_PIX_FMT_YUVA444P16LE};
}

const AVPixFmtDescriptor* Describe(AVPixelFormat format) { return av_pix_fmt_desc_get(format); }

bool IsRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = Describe(format);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

bool IsGrey(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = Describe(format);
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components <= 2;
}

bool HasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = Describe(format);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// The JPEG variants of planar YCbCr: full range by definition.
bool IsJpegYuv(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = Describe(format);
    return desc && std::strncmp(desc->name, "yuvj", 4) == 0;
}

// The codec the extension of a picture file names (image2's own guess).
AVCodecID PictureCodec(const AVOutputFormat* container, const std::string& path) {
    return av_guess_codec(container, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
}

const AVCodec* DefaultCodec(const AVOutputFormat* container, const std::string& path, bool picture,
                            const StreamInfo& source, bool lossless) {
    const std::string name = container->name;
    // NUT is what pipes between ffmpeg commands carry: lossless.
    if (lossless || name == "nut") return avcodec_find_encoder(AV_CODEC_ID_FFV1);
    // Players' containers get what ffmpeg writes into them: H.264, or for
    // HDR sources HEVC Main 10, which HDR players decode. 3GP's own
    // default, H.263, codes five picture sizes only.
    if (name == "mp4" || name == "mov" || name == "matroska" || name == "3gp" || name == "3g2") {
        if (IsHdr(source) && name != "3gp" && name != "3g2")
            if (const AVCodec* x265 = avcodec_find_encoder_by_name("libx265")) return x265;
        if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
        return avcodec_find_encoder(AV_CODEC_ID_H264);
    }
    // MPEG program streams (.mpg, .vob): MPEG-2 rather than MPEG-1, which
    // cannot code interlaced pictures or 4:2:2.
    if (name == "mpeg" || name == "vob" || name == "dvd" || name == "svcd")
        return avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    if (picture) return avcodec_find_encoder(PictureCodec(container, path));
    return avcodec_find_encoder(container->video_codec);
}

// Whether an encoder of `codec` writes the pictures the extension names:
// the extension's own codec, or its lossless JPEG and animated PNG kin.
bool WritesPictureKind(AVCodecID codec, AVCodecID extension) {
    auto family = [](AVCodecID id) {
        if (id == AV_CODEC_ID_LJPEG) return AV_CODEC_ID_MJPEG;
        if (id == AV_CODEC_ID_APNG) return AV_CODEC_ID_PNG;
        return id;
    };
    return family(codec) == family(extension);
}

std::string CodecName(AVCodecID id) {
    const AVCodecDescriptor* coding = avcodec_descriptor_get(id);
    return coding ? coding->name : "unknown";
}

// Lossy encoders with a mode that codes every sample exactly.
bool HasLosslessMode(const AVCodec& codec) {
    return std::strcmp(codec.name, "libx264") == 0 || std::strcmp(codec.name, "libx265") == 0;
}

bool IsLosslessCoding(const AVCodec& codec) {
    const AVCodecDescriptor* coding = avcodec_descriptor_get(codec.id);
    return (coding && (coding->props & AV_CODEC_PROP_LOSSLESS) && !(coding->props & AV_CODEC_PROP_LOSSY)) ||
           codec.id == AV_CODEC_ID_RAWVIDEO || codec.id == AV_CODEC_ID_WRAPPED_AVFRAME;
}

// Bits per sample of the source's pictures; 8 when unknown.
int SourceDepth(const StreamInfo& source) {
    const AVPixFmtDescriptor* desc = source.colour.format != AV_PIX_FMT_NONE ? Describe(source.colour.format) : nullptr;
    return desc ? desc->comp[0].depth : 8;
}

// The format the output should resemble: the source's, or for raw frames
// and for RGB going into lossy video the formats such outputs usually have.
AVPixelFormat ReferenceFormat(const OutputPlan& plan, const StreamInfo& source,
                              const std::vector<AVPixelFormat>& candidates) {
    const bool picture = plan.kind == OutputKind::Picture;
    // Pictures are RGB files to almost every viewer and editor (a YCbCr
    // TIFF, say, opens in few): YCbCr sources are written as RGB wherever
    // the encoder has it. JPEG is YCbCr by nature and stays so; grey stays
    // grey.
    const AVPixelFormat from = source.colour.format;
    const bool jpeg = plan.codec->id == AV_CODEC_ID_MJPEG || plan.codec->id == AV_CODEC_ID_LJPEG;
    if (picture && !jpeg && from != AV_PIX_FMT_NONE && !IsRgb(from) && !IsGrey(from) &&
        std::any_of(candidates.begin(), candidates.end(), [](AVPixelFormat f) { return IsRgb(f); }))
        return HasAlpha(from) ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_RGB48BE;
    const bool lossless = IsLosslessCoding(*plan.codec) || plan.lossless;
    const bool takes_yuv =
        std::any_of(candidates.begin(), candidates.end(), [](AVPixelFormat f) { return !IsRgb(f) && !IsGrey(f); });
    AVPixelFormat reference = source.colour.format;
    if (reference == AV_PIX_FMT_NONE || (!picture && !lossless && takes_yuv && IsRgb(reference)))
        reference = picture ? AV_PIX_FMT_RGB48BE : lossless ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV420P;
    // The JPEG variants differ in range only; compare with their ordinary twin.
    if (reference == AV_PIX_FMT_YUVJ420P) reference = AV_PIX_FMT_YUV420P;
    if (reference == AV_PIX_FMT_YUVJ422P) reference = AV_PIX_FMT_YUV422P;
    if (reference == AV_PIX_FMT_YUVJ444P) reference = AV_PIX_FMT_YUV444P;
    return reference;
}

// Orders `candidates` by FFmpeg's measure of what converting the reference
// to each would lose, best first.
std::vector<AVPixelFormat> RankFormats(std::vector<AVPixelFormat> candidates, AVPixelFormat reference, bool alpha) {
    std::vector<AVPixelFormat> ranked;
    while (!candidates.empty()) {
        candidates.push_back(AV_PIX_FMT_NONE);
        AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(candidates.data(), reference, alpha, nullptr);
        candidates.pop_back();
        if (best == AV_PIX_FMT_NONE) best = candidates.front();
        ranked.push_back(best);
        candidates.erase(std::find(candidates.begin(), candidates.end(), best));
    }
    return ranked;
}

}  // namespace

const AVOutputFormat* ContainerNamed(const std::string& name, const std::string& path) {
    const std::string muxer = name == "y4m" ? "yuv4mpegpipe" : name;
    const AVOutputFormat* container = av_guess_format(muxer.c_str(), nullptr, nullptr);
    if (container == nullptr || std::strcmp(container->name, muxer.c_str()) != 0)
        throw std::runtime_error("--format '" + name + "' is not an FFmpeg muxer (ffmpeg -muxers lists them)");
    if (container->video_codec == AV_CODEC_ID_NONE) throw std::runtime_error("--format " + name + " holds no video");
    const bool picture_files = std::strcmp(container->name, "image2") == 0;
    if ((container->flags & AVFMT_NOFILE) && !(picture_files && path != "-"))
        throw std::runtime_error("--format " + name + " writes files of its own, not one stream" +
                                 (path == "-" ? ": it cannot write to standard output" : ""));
    return container;
}

bool ContainerTakes(const AVOutputFormat* container, AVCodecID codec) {
    return avformat_query_codec(container, codec, FF_COMPLIANCE_EXPERIMENTAL) != 0;
}

OutputPlan PlanOutput(const OutputRequest& request, const StreamInfo& source, int width, int height) {
    OutputPlan plan;
    plan.overwrite = request.overwrite;
    if (IsRawOutput(request.path, !request.format.empty())) return plan;
    if (!request.format.empty()) {
        plan.container = ContainerNamed(request.format, request.path);
    } else {
        plan.container = av_guess_format(nullptr, request.path.c_str(), nullptr);
        if (plan.container == nullptr || plan.container->video_codec == AV_CODEC_ID_NONE)
            throw std::runtime_error("cannot tell the format of " + request.path +
                                     " from its name: use .png, .mkv, .mp4 or .yc, or name it with --format");
    }
    const bool picture = std::strcmp(plan.container->name, "image2") == 0;
    plan.kind = picture ? OutputKind::Picture : OutputKind::Video;

    plan.lossless = request.lossless;
    if (!request.codec.empty()) {
        plan.codec = avcodec_find_encoder_by_name(request.codec.c_str());
        if (plan.codec == nullptr)
            throw std::runtime_error("unknown codec '" + request.codec + "' (ffmpeg -encoders lists them)");
        if (plan.codec->type != AVMEDIA_TYPE_VIDEO)
            throw std::runtime_error("codec '" + request.codec + "' does not encode pictures");
        // The picture muxer writes whatever it is given: H.264 in a .png
        // would open nowhere.
        if (const AVCodecID kind = PictureCodec(plan.container, request.path);
            picture && !WritesPictureKind(plan.codec->id, kind))
            throw std::runtime_error("--codec " + request.codec + " writes " + CodecName(plan.codec->id) +
                                     ", not the " + CodecName(kind) + " picture " + request.path +
                                     " holds: leave --codec out");
        if (request.lossless && !IsLosslessCoding(*plan.codec) && !HasLosslessMode(*plan.codec))
            throw std::runtime_error("--lossless: the " + request.codec +
                                     " encoder cannot code losslessly: leave --codec out for FFV1, or name a "
                                     "lossless encoder (ffv1, utvideo, ffvhuff, libx264)");
    } else {
        plan.codec = DefaultCodec(plan.container, request.path, picture, source, request.lossless && !picture);
        if (plan.codec == nullptr)
            throw std::runtime_error("no encoder for " + request.path + " is available: choose one with --codec");
        if (request.lossless && picture && !IsLosslessCoding(*plan.codec))
            throw std::runtime_error("--lossless: " + request.path + " is a lossy " + CodecName(plan.codec->id) +
                                     " picture: write .png or .tif");
    }
    if (request.lossless && (request.crf || request.bit_rate))
        throw std::runtime_error(std::string("--lossless and ") + (request.crf ? "--crf" : "--bitrate") +
                                 ": a lossless encoder has no quality to set");
    if (!picture && !ContainerTakes(plan.container, plan.codec->id))
        throw std::runtime_error((request.format.empty()
                                      ? std::string("a .") + request.path.substr(request.path.rfind('.') + 1) + " file"
                                      : "--format " + request.format) +
                                 " cannot hold " + plan.codec->name + " video");

    // Formats the encoder takes, that we write sample by sample, of the
    // requested depth, with alpha only where the source has it.
    // Pictures are 8-bit unless the source has more bits: a 16-bit PNG
    // stays 16-bit, as it does with ffmpeg.
    const int depth = request.depth ? *request.depth : picture && SourceDepth(source) <= 8 ? 8 : 0;  // 0: any
    std::vector<AVPixelFormat> offered = SupportedFormats(plan.codec);
    if (offered.empty()) offered = FormatsForAnyFormatEncoder(plan.container);
    std::vector<AVPixelFormat> candidates;
    for (AVPixelFormat format : offered) {
        const AVPixFmtDescriptor* desc = Describe(format);
        if (!desc || !ColourConverter::IsDirectFormat(format)) continue;
        // FFmpeg's GIF encoder reads these two through a palette that does
        // not match their bit layout (a photograph comes out at 12 dB, where
        // bgr8 gives 24 dB).
        if (plan.codec->id == AV_CODEC_ID_GIF && (format == AV_PIX_FMT_RGB8 || format == AV_PIX_FMT_RGB4_BYTE))
            continue;
        if (depth != 0 && desc->comp[0].depth != depth) continue;
        candidates.push_back(format);
    }
    if (!request.pix_fmt.empty()) candidates = {RequestedFormat(request.pix_fmt, *plan.codec, offered, depth)};
    if (candidates.empty())
        throw std::runtime_error(std::string("the ") + plan.codec->name + " encoder takes no " +
                                 (depth != 0 ? std::to_string(depth) + "-bit " : std::string()) +
                                 "pixel format we can write");
    // Formats with an alpha channel we would have to invent (or drop, as
    // asked) come last.
    const bool source_alpha = source.colour.format != AV_PIX_FMT_NONE && HasAlpha(source.colour.format);
    const bool keep_alpha = source_alpha && !request.drop_alpha;
    plan.formats = RankFormats(candidates, ReferenceFormat(plan, source, candidates), keep_alpha);
    std::stable_partition(plan.formats.begin(), plan.formats.end(),
                          [&](AVPixelFormat f) { return HasAlpha(f) == keep_alpha; });
    if (plan.kind == OutputKind::Video) PreferPlayableFormat(plan, request, source, width, height);
    // Transparency is kept or refused, never dropped unasked; an alpha
    // channel that is opaque everywhere holds none.
    if (source_alpha)
        plan.alpha = request.drop_alpha               ? OutputPlan::Alpha::Dropped
                     : HasAlpha(plan.formats.front()) ? OutputPlan::Alpha::Kept
                                                      : OutputPlan::Alpha::DroppedWhileOpaque;

    // av_opt_find looks at the class only (a "fake object"), never writes.
    void* codec_class = const_cast<AVClass**>(&plan.codec->priv_class);
    const bool has_crf = av_opt_find(codec_class, "crf", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
    if (request.crf && !has_crf)
        throw std::runtime_error(std::string("--crf: the ") + plan.codec->name + " encoder has no crf setting");
    plan.crf = request.crf;
    if (!plan.crf && !request.bit_rate && !request.lossless && std::strcmp(plan.codec->name, "libx264") == 0)
        plan.crf = kDefaultX264Crf;
    CheckEncoderSettings(plan, request);
    plan.audio = request.audio;
    plan.subtitles = request.subtitles;
    if (plan.audio.mode == StreamChoice::Mode::Encode) plan.audio_codec = FindAudioEncoder(plan.audio.codec);
    return plan;
}

bool IsHdr(const StreamInfo& source) {
    return source.transfer == AVCOL_TRC_SMPTE2084 || source.transfer == AVCOL_TRC_ARIB_STD_B67;
}

ColourTraits OutputTraits(const OutputPlan& plan, const StreamInfo& source, AVPixelFormat format, int height) {
    ColourTraits traits;
    traits.format = format;
    const AVPixelFormat from = source.colour.format;
    traits.matrix = from != AV_PIX_FMT_NONE ? source.colour.matrix : MatrixFor(AVCOL_SPC_UNSPECIFIED, height);
    const bool source_yuv = from != AV_PIX_FMT_NONE && !IsRgb(from) && !IsGrey(from);
    if (IsRgb(format) || IsJpegYuv(format))
        traits.full_range = true;
    else if (IsGrey(format))
        traits.full_range = IsGrey(from) ? source.colour.full_range : true;
    // JPEG pictures are full range by the standard; other YCbCr keeps the
    // source's range, and limited range is the norm for video.
    else if (plan.codec->id == AV_CODEC_ID_MJPEG || plan.codec->id == AV_CODEC_ID_LJPEG)
        traits.full_range = true;
    else
        traits.full_range = source_yuv ? source.colour.full_range : false;
    const AVPixFmtDescriptor* out = Describe(format);
    const AVPixFmtDescriptor* in = from != AV_PIX_FMT_NONE ? Describe(from) : nullptr;
    // Theora and MPEG-1 fix their chroma between the lines (their decoders
    // say so whatever the encoder was told): sited elsewhere, colour
    // edges would move by half a pixel.
    const AVCodecID id = plan.codec->id;
    if ((id == AV_CODEC_ID_THEORA || id == AV_CODEC_ID_MPEG1VIDEO) && out->log2_chroma_h > 0)
        traits.siting = AVCHROMA_LOC_CENTER;
    else if (source_yuv && in->log2_chroma_w == out->log2_chroma_w && in->log2_chroma_h == out->log2_chroma_h)
        traits.siting = source.colour.siting;
    else
        traits.siting = plan.codec->id == AV_CODEC_ID_MJPEG ? AVCHROMA_LOC_CENTER : AVCHROMA_LOC_LEFT;
    return traits;
}

}  // namespace yc
