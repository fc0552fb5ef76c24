/*
 * Muxes the encoded video and any input streams copied unchanged into one container, writing
 * through custom AVIO callbacks into an AtomicOutput. The constructor builds the muxer, the
 * encoder and every stream and writes the header. WriteFrame encodes pictures into stream 0,
 * WritePacket places each copied packet at its index plus one, and Finish flushes the encoder,
 * writes the trailer and commits the output. Failures inside the callbacks are stored as text and
 * rethrown on the muxing side, because exceptions must not unwind through FFmpeg's C code.
 */
#include "tools/media/video_sink.h"

#include <stdexcept>

namespace yc {

namespace {
constexpr int kIoBufferSize = 1 << 16;

const char* TypeName(AVMediaType type) {
    return type == AVMEDIA_TYPE_AUDIO ? "sound" : type == AVMEDIA_TYPE_SUBTITLE ? "subtitle" : "data";
}
}  // namespace

void VideoSink::Fail(int error) const {
    // A message saved by WriteCallback takes precedence over FFmpeg's error code, which would only
    // say EIO.
    throw std::runtime_error(write_error_.empty() ? "cannot write " + path_ + ": " + AvErrorText(error)
                                                  : write_error_);
}

int VideoSink::WriteCallback(void* opaque, uint8_t* data, int size) {
    auto* sink = static_cast<VideoSink*>(opaque);
    try {
        sink->output_.Write(data, static_cast<size_t>(size));
        return size;
    } catch (const std::exception& error) {
        // Only the first failure's text is kept; returning EIO makes FFmpeg stop and report an
        // error to its caller.
        if (sink->write_error_.empty()) sink->write_error_ = error.what();
        return AVERROR(EIO);
    }
}

int64_t VideoSink::SeekCallback(void* opaque, int64_t offset, int whence) {
    auto* sink = static_cast<VideoSink*>(opaque);
    // AVSEEK_SIZE asks for the total size without moving, so the size is measured by seeking to
    // the end and then back to where the output was.
    if (whence & AVSEEK_SIZE) {
        const int64_t here = sink->output_.Seek(0, SEEK_CUR);
        const int64_t size = sink->output_.Seek(0, SEEK_END);
        sink->output_.Seek(here, SEEK_SET);
        return size;
    }
    // AVSEEK_FORCE is masked off so that whence reaches the output as a plain SEEK_ value.
    const int64_t position = sink->output_.Seek(offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(EIO) : position;
}

VideoSink::VideoSink(const std::string& path, const OutputPlan& plan, const StreamInfo& source, int width, int height)
    : path_(path), output_(path, plan.overwrite) {
    try {
        Open(plan, source, width, height);
    } catch (...) {
        Close();  // the destructor does not run for a constructor that throws
        throw;
    }
}

void VideoSink::Open(const OutputPlan& plan, const StreamInfo& source, int width, int height) {
    const std::string& path = path_;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) throw std::bad_alloc();
    // The write flag is 1 and there is no read callback; `this` is passed as the opaque pointer so
    // the static callbacks can reach the sink.
    io_ = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, WriteCallback, SeekCallback);
    if (!io_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    int error = avformat_alloc_output_context2(&muxer_, plan.container, nullptr, path.c_str());
    if (error < 0) Fail(error);
    muxer_->pb = io_;
    // With AVFMT_FLAG_CUSTOM_IO, avformat_free_context leaves pb alone, which is why Close frees
    // io_ separately.
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Copying sound as it is matters more than the muxer's caution: FLAC and
    // Opus in MP4, say, are still marked experimental.
    muxer_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    AVDictionary* metadata = nullptr;
    // The muxer frees its own metadata dictionary, so it is given a copy rather than the source's.
    av_dict_copy(&metadata, source.metadata.get(), 0);
    muxer_->metadata = metadata;

    encoder_ = std::make_unique<PictureEncoder>(plan, source, width, height,
                                                (plan.container->flags & AVFMT_GLOBALHEADER) != 0, path);
    AVStream* video = avformat_new_stream(muxer_, nullptr);
    if (!video) throw std::bad_alloc();
    // The video is always stream 0 and copied streams follow in source.copied order, which the + 1
    // in WritePacket relies on.
    error = avcodec_parameters_from_context(video->codecpar, &encoder_->context());
    if (error < 0) Fail(error);
    video->time_base = encoder_->context().time_base;
    video->avg_frame_rate = source.frame_rate;
    video->r_frame_rate = source.frame_rate;
    video->sample_aspect_ratio = source.aspect;

    const std::string extension = path.substr(path.rfind('.') + 1);
    for (const CopiedStream& copied : source.copied) {
        const AVCodecID id = copied.parameters->codec_id;
        // Only an answer of 1 means the container can hold the codec, so both 0 and negative
        // answers refuse, and they do so before the header is written.
        if (avformat_query_codec(plan.container, id, FF_COMPLIANCE_NORMAL) != 1)
            throw std::runtime_error("cannot write " + path + ": a ." + extension + " file cannot hold the input's " +
                                     TypeName(copied.parameters->codec_type) + " stream #" +
                                     std::to_string(copied.source_index) + " (" + avcodec_get_name(id) +
                                     ") unchanged; write .mkv instead");
        AVStream* stream = avformat_new_stream(muxer_, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, copied.parameters.get()) < 0) throw std::bad_alloc();
        // The input container's codec tag may not fit this container, so it is cleared for the
        // muxer to choose its own.
        stream->codecpar->codec_tag = 0;
        stream->time_base = copied.time_base;
        stream->disposition = copied.disposition;
        AVDictionary* stream_metadata = nullptr;
        av_dict_copy(&stream_metadata, copied.metadata.get(), 0);
        stream->metadata = stream_metadata;
        // The time base is kept apart because avformat_write_header may change the stream's own;
        // WritePacket rescales from this kept value to whatever the stream ended with.
        copied_time_bases_.push_back(copied.time_base);
    }
    error = avformat_write_header(muxer_, nullptr);
    if (error < 0) Fail(error);
}

VideoSink::~VideoSink() { Close(); }

void VideoSink::Close() {
    encoder_.reset();
    avformat_free_context(muxer_);
    muxer_ = nullptr;
    if (io_) {
        // The buffer is freed through io_->buffer, as AVIO may have replaced the one allocated in
        // Open.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

void VideoSink::Mux(AVPacket& packet) {
    const int error = av_interleaved_write_frame(muxer_, &packet);
    if (error < 0) Fail(error);
    // The call can return success while a callback failed, so the saved message is checked as
    // well.
    if (!write_error_.empty()) throw std::runtime_error(write_error_);
}

void VideoSink::WriteFrame(const VideoFrame& frame) {
    encoder_->Encode(frame.image, frame.pts, [&](AVPacket& packet) {
        // The stream's time base can differ from the encoder's after avformat_write_header.
        av_packet_rescale_ts(&packet, encoder_->context().time_base, muxer_->streams[0]->time_base);
        packet.stream_index = 0;
        Mux(packet);
    });
}

void VideoSink::WritePacket(AVPacket& packet) {
    const int copied = packet.stream_index;
    // Copied packets arrive numbered by their place in source.copied, so copied stream 0 is muxer
    // stream 1.
    AVStream* stream = muxer_->streams[copied + 1];
    av_packet_rescale_ts(&packet, copied_time_bases_[static_cast<size_t>(copied)], stream->time_base);
    packet.stream_index = copied + 1;
    // The byte position refers to the input file and has no meaning in the output.
    packet.pos = -1;
    Mux(packet);
}

void VideoSink::Finish() {
    encoder_->Flush([&](AVPacket& packet) {
        av_packet_rescale_ts(&packet, encoder_->context().time_base, muxer_->streams[0]->time_base);
        packet.stream_index = 0;
        Mux(packet);
    });
    int error = av_write_trailer(muxer_);
    if (error < 0) Fail(error);
    // The flush pushes the buffered tail through WriteCallback; a failure may show in io_->error
    // or in write_error_, and both are checked before the commit.
    avio_flush(io_);
    if (io_->error < 0) Fail(io_->error);
    if (!write_error_.empty()) throw std::runtime_error(write_error_);
    // The commit comes last, so an output is committed only after every step above succeeded.
    output_.Commit();
}

}  // namespace yc
