#include "tools/media/output/video_encoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/media/ffmpeg/captured_stderr.h"
#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/media/output/output_choices.h"

namespace yc {

namespace {

struct DictionaryGuard {
    AVDictionary* dictionary = nullptr;
    ~DictionaryGuard() { av_dict_free(&dictionary); }
};

// Time bases to offer the encoder, most faithful first: the source's own
// keeps every timestamp (variable frame rates included); one tick per
// frame suits encoders that count frames, at the nearest rate the codec
// allows when it has a fixed list.
std::vector<AVRational> TimeBases(const AVCodec* codec, const AVOutputFormat* container, const StreamInfo& source,
                                  bool rate_controlled) {
    std::vector<AVRational> bases;
    // Containers without timestamps (Y4M, raw streams) take the frame rate
    // from the time base, and so does AVI (a millisecond base makes a
    // 1000 frames per second file, mostly empty frames). Codecs with a
    // fixed list of rates (MPEG-1/2) and Theora write it into the stream
    // as the frame rate (MPEG-2 would claim 240 frames per second), and
    // rate control counts bits per tick: a bit rate is met only per frame.
    const bool timestamps =
        container == nullptr ||
        (!(container->flags & AVFMT_NOTIMESTAMPS) && std::strcmp(container->name, "yuv4mpegpipe") != 0 &&
         std::strcmp(container->name, "avi") != 0 && codec->id != AV_CODEC_ID_THEORA &&
         codec->supported_framerates == nullptr && !rate_controlled);
    if (timestamps && source.time_base.num > 0 && source.time_base.den > 0) bases.push_back(source.time_base);
    AVRational rate = source.frame_rate;
    if (codec->supported_framerates != nullptr)
        rate = codec->supported_framerates[av_find_nearest_q_idx(rate, codec->supported_framerates)];
    const AVRational per_frame = av_inv_q(rate);
    if (bases.empty() || av_cmp_q(bases.front(), per_frame) != 0) bases.push_back(per_frame);
    // Many encoders write the base in 16 bits (MPEG-4 part 2, H.263): an
    // AVI's 15 frames per second in microsecond ticks (66667/1000000)
    // becomes the nearest base they can write, as FFmpeg does for them.
    AVRational short_base;
    av_reduce(&short_base.num, &short_base.den, per_frame.num, per_frame.den, UINT16_MAX);
    if (short_base.num > 0 && av_cmp_q(short_base, per_frame) != 0) bases.push_back(short_base);
    return bases;
}

// Quality for lossy encoders whose own defaults are far below what a
// filter's output deserves (Theora, MPEG-4 part 2 and friends default to a
// few hundred kbit/s). x264's crf comes from the plan.
void SetQuality(AVCodecContext& context, const AVCodec& codec, AVDictionary** options, bool crf_given) {
    const std::string name = codec.name;
    if (name == "libx265") AddCodecParams(options, "x265-params", "log-level=error");  // x265 prints its own banner
    if (crf_given) return;
    if (name == "libx265") {
        av_dict_set(options, "crf", "20", 0);
    } else if (name == "libvpx-vp9" || name == "libaom-av1") {
        av_dict_set(options, "crf", "24", 0);
        context.bit_rate = 0;  // constant quality
    } else if (name == "libvpx") {
        av_dict_set(options, "crf", "8", 0);
        context.bit_rate = 40'000'000;  // VP8's crf is capped by a bit rate
    } else if (name == "libtheora") {
        context.flags |= AV_CODEC_FLAG_QSCALE;
        context.global_quality = 8 * FF_QP2LAMBDA;  // Theora's 0..10 scale
    } else {
        static const char* const kQuantised[] = {"mpeg1video", "mpeg2video", "mpeg4",  "msmpeg4", "msmpeg4v2",
                                                 "h263",       "h263p",      "flv",    "mjpeg",   "wmv1",
                                                 "wmv2",       "libxvid",    "dvvideo"};
        for (const char* q : kQuantised)
            if (name == q) {
                context.flags |= AV_CODEC_FLAG_QSCALE;
                context.global_quality = 2 * FF_QP2LAMBDA;
            }
    }
    if (name == "dnxhd") av_dict_set(options, "profile", "dnxhr_hq", 0);  // any size, unlike classic DNxHD
}

// FFV1 version 3 (FFmpeg 5.1) cuts a picture into slices that planes a
// few samples across do not fill, nor 4:1:0 and 4:1:1 chroma of many
// sizes: such pictures come back wrong, or are refused, which would make
// us fall back to another chroma format. Version 1 codes every size
// exactly, and small pictures gain nothing from slices.
bool FfvOneSlicesFit(const AVPixFmtDescriptor& format, int width, int height) {
    constexpr int kSmallestPlane = 16;
    if (format.log2_chroma_w > 1 || format.log2_chroma_h > 1) return false;
    const int chroma_width = -((-width) >> format.log2_chroma_w);
    const int chroma_height = -((-height) >> format.log2_chroma_h);
    return std::min({width, height, chroma_width, chroma_height}) >= kSmallestPlane;
}

// x264 and x265 code every sample exactly in their lossless modes.
void SetLosslessMode(const AVCodec& codec, AVDictionary** options) {
    const std::string name = codec.name;
    if (name == "libx264") av_dict_set(options, "qp", "0", 0);
    if (name == "libx265") AddCodecParams(options, "x265-params", "lossless=1");
}

// The warnings with which x264 and x265 skip an option of theirs they
// cannot parse (a key or value inside x264-params or x265-params).
bool IsIgnoredSettingWarning(const std::string& warning) {
    for (const char* start : {"Error parsing option", "Unknown option", "Invalid value for"})
        if (warning.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

void VideoEncoder::Fail(int error) const {
    std::string reason = TakeFfmpegError();
    if (reason.empty()) reason = AvErrorText(error);
    throw std::runtime_error("cannot write " + output_name_ + ": the " + codec_name_ + " encoder failed: " + reason);
}

VideoEncoder::VideoEncoder(const OutputPlan& plan, const StreamInfo& source, int width, int height, bool global_header,
                           const std::string& output_name)
    : output_name_(output_name),
      codec_name_(plan.codec->name),
      source_time_base_(source.time_base),
      refuse_transparency_(plan.alpha != OutputPlan::Alpha::Dropped) {
    // Settings to offer, most faithful first. Interlaced pictures stay
    // marked so unless no format can be coded that way (MPEG-1, say): then
    // they are coded as progressive frames.
    struct Attempt {
        AVPixelFormat format;
        AVRational time_base;
        bool interlaced;
    };
    const bool interlaced_source = source.field_order != AV_FIELD_UNKNOWN && source.field_order != AV_FIELD_PROGRESSIVE;
    std::vector<Attempt> attempts;
    for (bool interlaced : {true, false}) {
        if (interlaced && !interlaced_source) continue;
        for (AVPixelFormat format : plan.formats)
            for (AVRational time_base : TimeBases(plan.codec, plan.container, source, plan.bit_rate.has_value()))
                attempts.push_back({format, time_base, interlaced});
    }
    // The encoder's reason for refusing the preferred format with the last
    // time base explains a refusal best.
    std::string reason;
    for (const Attempt& attempt : attempts) {
        const ColourTraits traits = OutputTraits(plan, source, attempt.format, height);
        const std::string refusal =
            OpenRefusal(plan, source, traits, attempt.time_base, attempt.interlaced, width, height, global_header);
        if (refusal.empty()) {
            try {
                const ThreadShares shares = ShareThreads(plan.threads, width, height);
                for (int lane = 0; lane < shares.conversion_lanes; ++lane)
                    converters_.push_back(std::make_unique<ColourConverter>(traits, width, height, shares.conversion));
                pictures_ = std::make_unique<PicturePool>(context_->pix_fmt, width, height);
                packet_ = av_packet_alloc();
                if (!packet_) throw std::runtime_error("out of memory opening the " + codec_name_ + " encoder");
            } catch (...) {
                Close();
                throw;
            }
            return;
        }
        if (attempt.format == attempts.front().format && attempt.interlaced == attempts.front().interlaced)
            reason = refusal + " (" + std::to_string(width) + "x" + std::to_string(height) + " " +
                     av_get_pix_fmt_name(attempt.format) + " at " + std::to_string(attempt.time_base.den) + "/" +
                     std::to_string(attempt.time_base.num) + " ticks per second)";
    }
    const Attempt& first = attempts.front();
    const std::string blamed = RefusedUserSetting(plan, source, OutputTraits(plan, source, first.format, height),
                                                  first.time_base, first.interlaced, width, height, global_header);
    if (!blamed.empty())
        throw std::runtime_error("cannot write " + output_name + ": the " + codec_name_ + " encoder refuses " + blamed);
    throw std::runtime_error("cannot write " + output_name + ": the " + codec_name_ +
                             " encoder cannot code these pictures: " + reason);
}

std::string VideoEncoder::RefusedUserSetting(const OutputPlan& plan, const StreamInfo& source,
                                             const ColourTraits& traits, AVRational time_base, bool interlaced,
                                             int width, int height, bool global_header) {
    auto refusal_with = [&](const OutputPlan& settings) {
        const std::string refusal =
            OpenRefusal(settings, source, traits, time_base, interlaced, width, height, global_header);
        Close();
        return refusal;
    };
    if (plan.encoder_preset.empty() && plan.encoder_options.empty()) return {};
    OutputPlan bare = plan;
    bare.encoder_preset.clear();
    bare.encoder_options.clear();
    if (!refusal_with(bare).empty()) return {};  // the user's settings are not to blame
    // Each of the user's settings alone, as they wrote it.
    std::vector<std::pair<std::string, OutputPlan>> alone;
    if (!plan.encoder_preset.empty()) {
        alone.emplace_back("--encoder-preset " + plan.encoder_preset, bare);
        alone.back().second.encoder_preset = plan.encoder_preset;
    }
    for (const auto& option : plan.encoder_options) {
        alone.emplace_back("--encoder-opt " + option.first + "=" + option.second, bare);
        alone.back().second.encoder_options = {option};
    }
    for (const auto& [setting, one] : alone)
        if (const std::string refusal = refusal_with(one); !refusal.empty()) return setting + ": " + refusal;
    return "its settings together: " + refusal_with(plan);
}

std::string VideoEncoder::OpenRefusal(const OutputPlan& plan, const StreamInfo& source, const ColourTraits& traits,
                                      AVRational time_base, bool interlaced, int width, int height,
                                      bool global_header) {
    TakeFfmpegError();
    TakeEncoderWarnings();
    CapturedStderr printed;
    const bool opened = TryOpen(plan, source, traits, time_base, interlaced, width, height, global_header);
    const std::string text = printed.Take();
    if (!opened) {
        if (const std::string own = FirstErrorLine(text); !own.empty()) return own;
        const std::string why = TakeFfmpegError();
        return why.empty() ? "it refused the settings" : why;
    }
    // x264 and x265 open with options they could not parse, warning only.
    for (const std::string& warning : TakeEncoderWarnings())
        if (IsIgnoredSettingWarning(warning)) {
            Close();
            return warning;
        }
    if (!text.empty()) {
        std::lock_guard lock(TerminalLock());
        std::fputs(text.c_str(), stderr);
    }
    return {};
}

bool VideoEncoder::TryOpen(const OutputPlan& plan, const StreamInfo& source, const ColourTraits& traits,
                           AVRational time_base, bool interlaced, int width, int height, bool global_header) {
    Close();
    context_ = avcodec_alloc_context3(plan.codec);
    if (!context_) throw std::runtime_error("out of memory opening the " + codec_name_ + " encoder");
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(traits.format);
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    context_->width = width;
    context_->height = height;
    context_->pix_fmt = traits.format;
    context_->time_base = time_base;
    context_->framerate = source.frame_rate;
    context_->sample_aspect_ratio = source.aspect;
    context_->color_range = traits.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    context_->colorspace = rgb ? AVCOL_SPC_RGB : TagOf(traits.matrix);
    context_->color_primaries = source.primaries;
    context_->color_trc = source.transfer;
    context_->field_order = interlaced ? source.field_order : AV_FIELD_PROGRESSIVE;
    if (interlaced) context_->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    if (desc->log2_chroma_w || desc->log2_chroma_h) context_->chroma_sample_location = traits.siting;
    context_->thread_count = ShareThreads(plan.threads, width, height).encoder;  // 0: the encoder's own choice
    if (global_header) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Some encoders (FFV1 into some containers, Y4M's high depths) are
    // marked experimental although they work.
    context_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    DictionaryGuard options;
    if (plan.codec->id == AV_CODEC_ID_FFV1 && FfvOneSlicesFit(*desc, width, height)) {
        // Version 3 codes slices in parallel and checks them with CRCs;
        // enough slices to keep every core busy on large pictures.
        context_->level = 3;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        if (static_cast<int64_t>(width) * height >= 1280 * 720 && cores > 4) context_->slices = 16;
    }
    if (plan.crf) av_dict_set_int(&options.dictionary, "crf", *plan.crf, 0);
    if (plan.lossless) SetLosslessMode(*plan.codec, &options.dictionary);
    SetQuality(*context_, *plan.codec, &options.dictionary,
               plan.crf.has_value() || plan.bit_rate.has_value() || plan.lossless);
    if (plan.bit_rate) context_->bit_rate = *plan.bit_rate;
    AddUserEncoderOptions(plan, &options.dictionary);
    if (avcodec_open2(context_, plan.codec, &options.dictionary) < 0) {
        avcodec_free_context(&context_);
        return false;
    }
    return true;
}

VideoEncoder::~VideoEncoder() { Close(); }

void VideoEncoder::Close() {
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

FramePtr VideoEncoder::Convert(const YcImage& image, const std::vector<uint16_t>& alpha, int lane) const {
    ColourConverter& converter = *converters_.at(static_cast<size_t>(lane));
    constexpr uint16_t kOpaque = 65535;
    if (refuse_transparency_ && !converter.has_alpha() &&
        std::any_of(alpha.begin(), alpha.end(), [](uint16_t a) { return a != kOpaque; }))
        throw std::runtime_error("the input has transparent pixels, which the " + codec_name_ +
                                 " encoder cannot keep: --alpha drop writes the pictures without them; .png, .mkv with "
                                 "--lossless (FFV1), .mov with --codec prores_ks and .webm keep them");
    // Pixels the encoder still holds a reference to stay out of the pool.
    FramePtr frame = pictures_->Take();
    if (!frame)
        throw std::runtime_error("out of memory allocating a " + std::to_string(context_->width) + "x" +
                                 std::to_string(context_->height) + " picture for the " + codec_name_ + " encoder");
    converter.FromHost(image, *frame, alpha.empty() ? nullptr : &alpha);
    frame->sample_aspect_ratio = context_->sample_aspect_ratio;
    frame->color_range = context_->color_range;
    frame->colorspace = context_->colorspace;
    frame->color_primaries = context_->color_primaries;
    frame->color_trc = context_->color_trc;
    frame->chroma_location = context_->chroma_sample_location;
    if (context_->field_order != AV_FIELD_UNKNOWN && context_->field_order != AV_FIELD_PROGRESSIVE) {
        frame->interlaced_frame = 1;
        frame->top_field_first = context_->field_order == AV_FIELD_TT || context_->field_order == AV_FIELD_TB;
    }
    return frame;
}

void VideoEncoder::Send(AVFrame& frame, int64_t pts, const PacketHandler& handler) {
    // In the encoder's time base, strictly increasing: a coarser base may
    // round two close timestamps onto one tick.
    int64_t ticks = av_rescale_q(pts, source_time_base_, context_->time_base);
    if (last_pts_ != AV_NOPTS_VALUE && ticks <= last_pts_) ticks = last_pts_ + 1;
    last_pts_ = ticks;
    frame.pts = ticks;
    const int error = avcodec_send_frame(context_, &frame);
    if (error < 0) Fail(error);
    Drain(handler);
}

void VideoEncoder::Flush(const PacketHandler& handler) {
    const int error = avcodec_send_frame(context_, nullptr);
    if (error < 0 && error != AVERROR_EOF) Fail(error);
    Drain(handler);
}

void VideoEncoder::Drain(const PacketHandler& handler) {
    while (true) {
        const int error = avcodec_receive_packet(context_, packet_);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) Fail(error);
        handler(*packet_);
        av_packet_unref(packet_);
    }
}

}  // namespace yc
