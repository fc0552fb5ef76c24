/*
 * PictureEncoder wraps an FFmpeg encoder for the plan's codec. Construction sets its size, pixel
 * format, colour tags, timing and any crf, then opens it, freeing everything if a step throws.
 * Encode converts each host image through ColourConverter into a newly allocated frame, sends it,
 * and drains every ready packet to the handler. Flush sends the end-of-stream marker and drains
 * the rest, so it follows the last Encode.
 */
#include "tools/media/picture_encoder.h"

#include <stdexcept>

namespace yc {

void PictureEncoder::Fail(int error) const {
    throw std::runtime_error("cannot write " + output_name_ + ": the " + context_->codec->name + " encoder failed: " +
                             AvErrorText(error));
}

PictureEncoder::PictureEncoder(const OutputPlan& plan, const StreamInfo& source, int width, int height,
                               bool global_header, const std::string& output_name)
    : output_name_(output_name) {
    try {
        Open(plan, source, width, height, global_header);
    } catch (...) {
        // Close frees whatever Open allocated before throwing; FFmpeg's free functions accept the
        // null pointers left for the rest.
        Close();  // the destructor does not run for a constructor that throws
        throw;
    }
}

void PictureEncoder::Open(const OutputPlan& plan, const StreamInfo& source, int width, int height, bool global_header) {
    context_ = avcodec_alloc_context3(plan.codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Any failed allocation throws bad_alloc; the constructor's catch releases the ones that
    // succeeded.
    if (!context_ || !frame_ || !packet_) throw std::bad_alloc();
    converter_ = std::make_unique<ColourConverter>(plan.colour, width, height);

    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(plan.colour.format);
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    context_->width = width;
    context_->height = height;
    context_->pix_fmt = plan.colour.format;
    context_->time_base = source.time_base;
    context_->framerate = source.frame_rate;
    context_->sample_aspect_ratio = source.aspect;
    context_->color_range = plan.colour.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // RGB formats are tagged AVCOL_SPC_RGB, and all others by the plan's matrix.
    context_->colorspace = rgb ? AVCOL_SPC_RGB : TagOf(plan.colour.matrix);
    context_->color_primaries = source.primaries;
    context_->color_trc = source.transfer;
    // Chroma siting is set only for subsampled formats; 4:4:4 and RGB have none.
    if (desc->log2_chroma_w || desc->log2_chroma_h) context_->chroma_sample_location = plan.colour.siting;
    // A thread_count of 0 lets FFmpeg pick the number of threads.
    context_->thread_count = 0;
    if (global_header) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // FFV1 version 3 codes slices in parallel and checks them with CRCs.
    if (plan.codec->id == AV_CODEC_ID_FFV1) context_->level = 3;
    AVDictionary* options = nullptr;
    if (plan.crf) av_dict_set_int(&options, "crf", *plan.crf, 0);
    // avcodec_open2 removes the options it used; the leftovers are freed on the next line.
    const int error = avcodec_open2(context_, plan.codec, &options);
    av_dict_free(&options);
    if (error < 0) Fail(error);
}

PictureEncoder::~PictureEncoder() { Close(); }

void PictureEncoder::Close() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

void PictureEncoder::Encode(const YcImage& image, int64_t pts, const PacketHandler& handler) {
    // A fresh buffer every time: the encoder may still hold the last one.
    av_frame_unref(frame_);
    frame_->format = context_->pix_fmt;
    frame_->width = context_->width;
    frame_->height = context_->height;
    if (av_frame_get_buffer(frame_, 0) < 0) throw std::bad_alloc();
    converter_->FromHost(image, *frame_);
    frame_->pts = pts;
    frame_->sample_aspect_ratio = context_->sample_aspect_ratio;
    frame_->color_range = context_->color_range;
    frame_->colorspace = context_->colorspace;
    frame_->color_primaries = context_->color_primaries;
    frame_->color_trc = context_->color_trc;
    frame_->chroma_location = context_->chroma_sample_location;
    const int error = avcodec_send_frame(context_, frame_);
    if (error < 0) Fail(error);
    Drain(handler);
}

void PictureEncoder::Flush(const PacketHandler& handler) {
    const int error = avcodec_send_frame(context_, nullptr);
    // AVERROR_EOF, from an encoder already flushed, is accepted.
    if (error < 0 && error != AVERROR_EOF) Fail(error);
    Drain(handler);
}

void PictureEncoder::Drain(const PacketHandler& handler) {
    while (true) {
        const int error = avcodec_receive_packet(context_, packet_);
        // EAGAIN means the encoder wants more frames, and AVERROR_EOF means a flushed encoder is
        // empty. Each packet is unreferenced after its handler call, so a handler must take its
        // own reference to keep the data.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) Fail(error);
        handler(*packet_);
        av_packet_unref(packet_);
    }
}

}  // namespace yc
