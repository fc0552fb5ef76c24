/*
 * PlanOutput turns a request and the source's description into an OutputPlan. A raw path returns a
 * default plan at once. Otherwise the container is guessed from the file name, and the encoder
 * comes from --codec or a default for that container, then is checked against what the container
 * holds. The encoder's pixel formats are filtered and the closest to a reference format is chosen.
 * Range, matrix and chroma siting are then derived from the source, and any crf is checked against
 * the encoder's own options.
 */
#include "tools/media/output_plan.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "tools/media/colour_conversion.h"

namespace yc {

namespace {

// The crf a lossy encoder gets unless --crf says otherwise: visually
// transparent for x264.
constexpr int kDefaultX264Crf = 18;

// Uses the supported-config query where libavcodec has it, otherwise the pix_fmts list. An encoder
// that lists no formats yields an empty vector, which later ends in the "takes no pixel format"
// error.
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

bool IsRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// Not RGB and at most two components: a single luma plane, with or without alpha.
bool IsGrey(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components <= 2;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Matroska gets FFV1, and MP4 and MOV get libx264 if it is built in, else any H.264 encoder.
// Single pictures use the codec guessed from the extension; other containers use their default
// video codec. Any of these lookups may return null, which the caller reports.
const AVCodec* DefaultCodec(const AVOutputFormat* container, const std::string& path, bool picture) {
    const std::string name = container->name;
    if (name == "matroska") return avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (name == "mp4" || name == "mov") {
        if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
        return avcodec_find_encoder(AV_CODEC_ID_H264);
    }
    if (picture) return avcodec_find_encoder(av_guess_codec(container, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO));
    return avcodec_find_encoder(container->video_codec);
}

}  // namespace

bool IsRawPath(const std::string& path) { return path == "-" || EndsWith(path, ".yc"); }

OutputPlan PlanOutput(const OutputRequest& request, const StreamInfo& source, int width, int height) {
    OutputPlan plan;
    plan.overwrite = request.overwrite;
    // A raw path leaves kind Raw and container and codec null.
    if (IsRawPath(request.path)) return plan;
    plan.container = av_guess_format(nullptr, request.path.c_str(), nullptr);
    // A container with no default video codec is refused like an unknown extension.
    if (plan.container == nullptr || plan.container->video_codec == AV_CODEC_ID_NONE)
        throw std::runtime_error("cannot tell the format of " + request.path +
                                 " from its name: use .png, .mkv, .mp4 or .yc");
    const bool picture = std::strcmp(plan.container->name, "image2") == 0;
    plan.kind = picture ? OutputKind::Picture : OutputKind::Video;

    if (!request.codec.empty()) {
        plan.codec = avcodec_find_encoder_by_name(request.codec.c_str());
        if (plan.codec == nullptr)
            throw std::runtime_error("unknown codec '" + request.codec + "' (ffmpeg -encoders lists them)");
        if (plan.codec->type != AVMEDIA_TYPE_VIDEO)
            throw std::runtime_error("codec '" + request.codec + "' does not encode pictures");
    } else {
        plan.codec = DefaultCodec(plan.container, request.path, picture);
        if (plan.codec == nullptr)
            throw std::runtime_error("no encoder for " + request.path + " is available: choose one with --codec");
    }
    // avformat_query_codec returns 1 when the container can hold the codec, 0 when it cannot and a
    // negative value when it cannot tell. Only a definite 0 is refused, and picture output skips
    // the check.
    if (!picture && avformat_query_codec(plan.container, plan.codec->id, FF_COMPLIANCE_NORMAL) == 0)
        throw std::runtime_error(std::string("a .") + request.path.substr(request.path.rfind('.') + 1) +
                                 " file cannot hold " + plan.codec->name + " video");

    // Formats the encoder takes, that we write sample by sample, whose
    // chroma subsampling divides the picture and of the requested depth.
    const int depth = request.depth ? *request.depth : picture ? 8 : 0;  // 0: any
    std::vector<AVPixelFormat> candidates;
    for (AVPixelFormat format : SupportedFormats(plan.codec)) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        // yuvj formats are skipped: the chosen range is carried by full_range rather than by the
        // format.
        if (!desc || !ColourConverter::IsDirectFormat(format) || std::strncmp(desc->name, "yuvj", 4) == 0) continue;
        // With log2_chroma_w of 1, as for 4:2:0 and 4:2:2, the mask is 1, so a width of 1921
        // rejects the format. A 4:4:4 format has a mask of 0 and always passes.
        if ((width & ((1 << desc->log2_chroma_w) - 1)) || (height & ((1 << desc->log2_chroma_h) - 1))) continue;
        if (depth != 0 && desc->comp[0].depth != depth) continue;
        candidates.push_back(format);
    }
    if (candidates.empty())
        throw std::runtime_error(std::string("the ") + plan.codec->name + " encoder takes no " +
                                 (depth != 0 ? std::to_string(depth) + "-bit " : std::string()) + "pixel format for " +
                                 std::to_string(width) + "x" + std::to_string(height) + " pictures");
    // Match the source's format as closely as the encoder allows; raw
    // frames and RGB sources going into lossy video get the widely played
    // 4:2:0, lossless video keeps the host's full precision.
    AVPixelFormat reference = source.colour.format;
    const bool lossless_video = plan.codec->id == AV_CODEC_ID_FFV1;
    // For example, an RGB source going to libx264 is matched against yuv420p. With no known source
    // format, a picture aims at RGB48BE and FFV1 at yuv444p16.
    if (reference == AV_PIX_FMT_NONE || (!picture && !lossless_video && IsRgb(reference)))
        reference = picture ? AV_PIX_FMT_RGB48BE : lossless_video ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV420P;
    // avcodec_find_best_pix_fmt_of_list reads up to an AV_PIX_FMT_NONE terminator. The terminator
    // is added after the empty check, so front() is still a real format if no best one is found.
    candidates.push_back(AV_PIX_FMT_NONE);
    plan.colour.format = avcodec_find_best_pix_fmt_of_list(candidates.data(), reference, 0, nullptr);
    if (plan.colour.format == AV_PIX_FMT_NONE) plan.colour.format = candidates.front();

    // Without a source format, the matrix is picked from the picture height with no tag to go by.
    plan.colour.matrix = source.colour.format != AV_PIX_FMT_NONE ? source.colour.matrix
                                                                 : MatrixFor(AVCOL_SPC_UNSPECIFIED, height);
    const AVPixelFormat from = source.colour.format;
    const bool source_yuv = from != AV_PIX_FMT_NONE && !IsRgb(from) && !IsGrey(from);
    // RGB output is always full range. Grey output keeps a grey source's range and is otherwise
    // full. YUV output keeps a YUV source's range and is otherwise limited.
    if (IsRgb(plan.colour.format)) plan.colour.full_range = true;
    else if (IsGrey(plan.colour.format)) plan.colour.full_range = IsGrey(from) ? source.colour.full_range : true;
    else plan.colour.full_range = source_yuv ? source.colour.full_range : false;
    const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(plan.colour.format);
    const AVPixFmtDescriptor* in = from != AV_PIX_FMT_NONE ? av_pix_fmt_desc_get(from) : nullptr;
    // The source's siting is kept only when a YUV source has the same subsampling as the output.
    // Otherwise MJPEG gets centre siting and other codecs left siting.
    if (source_yuv && in->log2_chroma_w == out->log2_chroma_w && in->log2_chroma_h == out->log2_chroma_h)
        plan.colour.siting = source.colour.siting;
    else
        plan.colour.siting = plan.codec->id == AV_CODEC_ID_MJPEG ? AVCHROMA_LOC_CENTER : AVCHROMA_LOC_LEFT;

    // av_opt_find looks at the class only (a "fake object"), never writes.
    void* codec_class = const_cast<AVClass**>(&plan.codec->priv_class);
    // The crf option is looked up on the encoder's private class, so encoders without one are
    // found before opening.
    const bool has_crf = av_opt_find(codec_class, "crf", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
    if (request.crf && !has_crf)
        throw std::runtime_error(std::string("--crf: the ") + plan.codec->name + " encoder has no crf setting");
    plan.crf = request.crf;
    // Only libx264 gets a default crf; other encoders with crf keep their own default when none is
    // asked for.
    if (!plan.crf && std::strcmp(plan.codec->name, "libx264") == 0) plan.crf = kDefaultX264Crf;
    return plan;
}

}  // namespace yc
