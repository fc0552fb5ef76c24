#include "tools/media/output/video_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/media/ffmpeg/stream_kinds.h"
#include "tools/media/output/output_choices.h"
#include "tools/media/output/stream_fate.h"

namespace yc {

namespace {
constexpr int kIoBufferSize = 1 << 16;

// Tags that describe the source file's own encoding or statistics rather
// than its content; the muxer writes its own.
bool IsStaleTag(const std::string& key) {
    for (const char* prefix : {"encoder", "ENCODER", "DURATION", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "_STATISTICS_",
                               "BPS", "major_brand", "minor_version", "compatible_brands"})
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

AVDictionary* CopyTags(const AVDictionary* from) {
    AVDictionary* to = nullptr;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX)))
        if (!IsStaleTag(entry->key)) av_dict_set(&to, entry->key, entry->value, 0);
    return to;
}

// AVI's demuxer gives AC-3 and MP3 the size of a whole frame as their block
// alignment. Copied as it is, the AVI muxer would take the sound for
// fixed-size blocks and count time in bytes: the packets' timestamps come
// out nearly all zero. FFmpeg's stream copy clears it the same way.
void ClearFrameSizedBlockAlign(AVCodecParameters& parameters) {
    const int align = parameters.block_align;
    if (parameters.codec_id == AV_CODEC_ID_AC3 ||
        (parameters.codec_id == AV_CODEC_ID_MP3 && (align == 1 || align == 576 || align == 1152)))
        parameters.block_align = 0;
}

// Options that let a muxer which would go back to patch its header write
// front to back instead: MP4 and QuickTime as fragments, the index first
// and empty. Without an edit list, video with B-frames starts as late as
// its reordering delay, as it does from `ffmpeg -movflags
// frag_keyframe+empty_moov`.
AVDictionary* StreamingOptions(const AVOutputFormat* container) {
    AVDictionary* options = nullptr;
    for (const char* name : {"mp4", "mov", "3gp", "3g2", "ipod", "psp", "f4v", "ismv"})
        if (std::strcmp(container->name, name) == 0) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
    return options;
}

}  // namespace

void VideoSink::Fail(int error) const {
    if (!write_error_.empty()) throw std::runtime_error(write_error_);
    std::string reason = TakeFfmpegError();
    if (reason.empty()) reason = AvErrorText(error);
    throw std::runtime_error("cannot write " + path_ + ": " + reason);
}

// The callbacks below are FFmpeg's to call: nothing may be thrown from
// them into its C code.

int VideoSink::WriteCallback(void* opaque, uint8_t* data, int size) noexcept {
    auto* sink = static_cast<VideoSink*>(opaque);
    try {
        if (sink->output_) {
            sink->output_->Write(data, static_cast<size_t>(size));
        } else if (std::fwrite(data, 1, static_cast<size_t>(size), stdout) != static_cast<size_t>(size)) {
            throw std::runtime_error("cannot write standard output: " + std::string(std::strerror(errno)));
        }
        // Muxers go back to patch their headers: the size is the furthest end.
        sink->position_ += size;
        if (sink->position_ > sink->bytes_written_.load(std::memory_order_relaxed))
            sink->bytes_written_.store(sink->position_, std::memory_order_relaxed);
        return size;
    } catch (const std::exception& error) {
        try {
            if (sink->write_error_.empty()) sink->write_error_ = error.what();
        } catch (...) {
            // No memory for the message: FFmpeg's error code is reported.
        }
        return AVERROR(EIO);
    } catch (...) {
        return AVERROR(EIO);
    }
}

int64_t VideoSink::SeekCallback(void* opaque, int64_t offset, int whence) noexcept {
    auto* sink = static_cast<VideoSink*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const int64_t here = sink->output_->Seek(0, SEEK_CUR);
        const int64_t size = sink->output_->Seek(0, SEEK_END);
        sink->output_->Seek(here, SEEK_SET);
        return size;
    }
    const int64_t position = sink->output_->Seek(offset, whence & ~AVSEEK_FORCE);
    if (position >= 0) sink->position_ = position;
    return position < 0 ? AVERROR(EIO) : position;
}

// The MP4 muxer reopens its output to move the index to the front
// (faststart); it reads the temporary file, which holds all written so far.
int VideoSink::OpenCallback(AVFormatContext* muxer, AVIOContext** io, const char* url, int flags,
                            AVDictionary** options) noexcept {
    (void)url;
    auto* sink = static_cast<VideoSink*>(muxer->opaque);
    // One output file only, and none to read back on standard output.
    if ((flags & AVIO_FLAG_WRITE) || !sink->output_) return AVERROR(EPERM);
    if (sink->output_->Seek(0, SEEK_CUR) < 0) return AVERROR(EIO);  // flushes what is buffered
    try {
        return avio_open2(io, sink->output_->temporary_path().string().c_str(), flags, &muxer->interrupt_callback,
                          options);
    } catch (...) {
        return AVERROR(ENOMEM);  // the path's copy
    }
}

VideoSink::VideoSink(const std::string& path, const OutputPlan& plan, const StreamInfo& source, int width, int height)
    : path_(path == "-" ? "standard output" : path) {
    if (path != "-") output_ = std::make_unique<AtomicOutput>(path, plan.overwrite);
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
    if (!buffer) throw std::runtime_error("out of memory opening " + path);
    // Standard output is written front to back: muxers that would go back
    // and patch a header see an output they cannot seek.
    const bool pipe = output_ == nullptr;
    io_ = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, WriteCallback, pipe ? nullptr : SeekCallback);
    if (!io_) {
        av_free(buffer);
        throw std::runtime_error("out of memory opening " + path);
    }
    int error = avformat_alloc_output_context2(&muxer_, plan.container, nullptr, path.c_str());
    if (error < 0) Fail(error);
    if (pipe) io_->seekable = 0;
    muxer_->pb = io_;
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
    muxer_->opaque = this;
    muxer_->io_open = OpenCallback;
    // Copying sound as it is matters more than the muxer's caution: FLAC and
    // Opus in MP4, say, are still marked experimental.
    muxer_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    muxer_->metadata = CopyTags(source.metadata.get());

    encoder_ = std::make_unique<VideoEncoder>(plan, source, width, height,
                                              (plan.container->flags & AVFMT_GLOBALHEADER) != 0, path);
    AVStream* video = avformat_new_stream(muxer_, nullptr);
    if (!video) throw std::runtime_error("out of memory opening " + path);
    error = avcodec_parameters_from_context(video->codecpar, &encoder_->context());
    if (error < 0) Fail(error);
    // HEVC in MP4 and QuickTime as hvc1 (parameter sets in the header),
    // which Apple's players require; FFmpeg's default, hev1, they refuse.
    if (video->codecpar->codec_id == AV_CODEC_ID_HEVC && IsMovFamily(*plan.container))
        video->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    video->time_base = encoder_->context().time_base;
    video->avg_frame_rate = source.frame_rate;
    video->r_frame_rate = source.frame_rate;
    video->sample_aspect_ratio = source.aspect;
    // A cover picture (an MP3's, say) filtered becomes an ordinary video
    // stream: marked as a cover still, MP4 would look for a picture codec.
    video->disposition = source.video_disposition & ~(AV_DISPOSITION_ATTACHED_PIC | AV_DISPOSITION_TIMED_THUMBNAILS);
    video->metadata = CopyTags(source.video_metadata.get());
    for (const SideData& side : source.side_data) {
        if (plan.display_turned && side.type == AV_PKT_DATA_DISPLAYMATRIX) continue;
        uint8_t* data = av_stream_new_side_data(video, side.type, side.bytes.size());
        if (!data) throw std::runtime_error("out of memory writing " + path);
        std::copy(side.bytes.begin(), side.bytes.end(), data);
    }
    for (const Chapter& chapter : source.chapters) {
        auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!copy ||
            av_dynarray_add_nofree(&muxer_->chapters, reinterpret_cast<int*>(&muxer_->nb_chapters), copy) < 0) {
            av_free(copy);
            throw std::runtime_error("out of memory writing " + path);
        }
        copy->id = chapter.id;
        copy->time_base = chapter.time_base;
        copy->start = chapter.start;
        copy->end = chapter.end;
        av_dict_copy(&copy->metadata, chapter.metadata.get(), 0);
    }

    const std::vector<std::string> notes = AddCopiedStreams(plan, source);
    TakeFfmpegError();
    AVDictionary* options = nullptr;
    if (pipe)
        options = StreamingOptions(plan.container);
    else
        AddMuxerOptions(*plan.container, &options);
    error = avformat_write_header(muxer_, &options);
    av_dict_free(&options);
    if (error < 0) Fail(error);
    frame_duration_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(source.frame_rate), video->time_base));
    // Once the file can be written: a refusal comes alone.
    for (const std::string& note : notes) std::fprintf(stderr, "ycfilter: note: %s\n", note.c_str());
}

// Each sound and subtitle stream is copied, re-encoded, converted or
// dropped as DecideFate says; what is not copied as it is gets a note.
std::vector<std::string> VideoSink::AddCopiedStreams(const OutputPlan& plan, const StreamInfo& source) {
    const std::string& path = path_;
    // What the output is called in messages: its extension, or the muxer
    // named with --format (standard output, or a name without one).
    const bool named_by_format = output_ == nullptr || path.rfind('.') == std::string::npos;
    OutputNaming naming;
    naming.into =
        named_by_format ? std::string("--format ") + plan.container->name + " output" : path.substr(path.rfind('.'));
    naming.holder = named_by_format ? naming.into : "a " + naming.into + " file";
    const bool global_header = (plan.container->flags & AVFMT_GLOBALHEADER) != 0;
    pad_sound_ = SoundMustLastAsLongAsTheVideo(*plan.container);
    // All fates first: a refusal comes alone, without notes on other streams.
    std::vector<StreamFate> fates;
    std::vector<std::string> notes;
    for (const CopiedStream& copied : source.copied) fates.push_back(DecideFate(plan, copied, naming));
    for (size_t i = 0; i < fates.size(); ++i) {
        const CopiedStream& copied = source.copied[i];
        const StreamFate& fate = fates[i];
        copied_time_bases_.push_back(copied.time_base);
        transcoders_.emplace_back();
        subtitle_transcoders_.emplace_back();
        if (!fate.note.empty()) notes.push_back(fate.note);
        AVStream* out = nullptr;
        switch (fate.action) {
            case StreamFate::Action::Drop: output_index_.push_back(-1); continue;
            case StreamFate::Action::EncodeSound:
                transcoders_.back() = std::make_unique<AudioTranscoder>(*fate.encoder, copied, global_header, path,
                                                                        RequiredSampleRate(*plan.container));
                out = NewStream(transcoders_.back()->context());
                break;
            case StreamFate::Action::ConvertText:
                subtitle_transcoders_.back() = std::make_unique<SubtitleTranscoder>(*fate.encoder, copied, path);
                out = NewStream(subtitle_transcoders_.back()->context());
                break;
            case StreamFate::Action::Copy:
                out = avformat_new_stream(muxer_, nullptr);
                if (!out || avcodec_parameters_copy(out->codecpar, copied.parameters.get()) < 0)
                    throw std::runtime_error("out of memory writing " + path);
                out->codecpar->codec_tag = 0;
                ClearFrameSizedBlockAlign(*out->codecpar);
                out->time_base = copied.time_base;
                break;
        }
        out->disposition = copied.disposition;
        out->metadata = CopyTags(copied.metadata.get());
        output_index_.push_back(out->index);
    }
    return notes;
}

AVStream* VideoSink::NewStream(const AVCodecContext& encoder) {
    AVStream* out = avformat_new_stream(muxer_, nullptr);
    if (!out || avcodec_parameters_from_context(out->codecpar, &encoder) < 0)
        throw std::runtime_error("out of memory writing " + path_);
    out->time_base = encoder.time_base;
    return out;
}

VideoSink::~VideoSink() { Close(); }

void VideoSink::Close() {
    encoder_.reset();
    transcoders_.clear();
    subtitle_transcoders_.clear();
    avformat_free_context(muxer_);
    muxer_ = nullptr;
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

void VideoSink::Mux(AVPacket& packet) {
    const int error = av_interleaved_write_frame(muxer_, &packet);
    if (error < 0) Fail(error);
    if (!write_error_.empty()) throw std::runtime_error(write_error_);
}

void VideoSink::WriteFrame(VideoFrame& frame) {
    Prepare(frame, 0);
    encoder_->Send(*frame.encoded, frame.pts, [&](AVPacket& packet) { MuxVideo(packet); });
}

void VideoSink::MuxVideo(AVPacket& packet) {
    av_packet_rescale_ts(&packet, encoder_->context().time_base, muxer_->streams[0]->time_base);
    packet.stream_index = 0;
    // Some encoders (MPEG-2) leave the duration to the muxer: a picture
    // lasts a frame then.
    const int64_t duration = packet.duration > 0 ? packet.duration : frame_duration_;
    if (packet.pts != AV_NOPTS_VALUE) video_end_ = std::max(video_end_, packet.pts + duration);
    Mux(packet);
}

int VideoSink::preparation_lanes() const { return encoder_->conversion_lanes(); }

void VideoSink::Prepare(VideoFrame& frame, int lane) {
    if (frame.encoded) return;
    frame.encoded = encoder_->Convert(frame.image, frame.alpha, lane);
    frame.image = YcImage();  // not needed any more: free it early
    frame.alpha.clear();
}

void VideoSink::WritePacket(AVPacket& packet) {
    const size_t copied = static_cast<size_t>(packet.stream_index);
    const int index = output_index_[copied];
    if (index < 0) return;
    AVStream* stream = muxer_->streams[index];
    if (AudioTranscoder* transcoder = transcoders_[copied].get()) {
        transcoder->Send(packet, [&](AVPacket& encoded) { MuxEncoded(encoded, transcoder->context(), index); });
        return;
    }
    if (SubtitleTranscoder* transcoder = subtitle_transcoders_[copied].get()) {
        transcoder->Send(packet, [&](AVPacket& encoded) { MuxEncoded(encoded, transcoder->context(), index); });
        return;
    }
    av_packet_rescale_ts(&packet, copied_time_bases_[copied], stream->time_base);
    packet.stream_index = index;
    packet.pos = -1;
    Mux(packet);
}

void VideoSink::MuxEncoded(AVPacket& packet, const AVCodecContext& encoder, int index) {
    av_packet_rescale_ts(&packet, encoder.time_base, muxer_->streams[index]->time_base);
    packet.stream_index = index;
    Mux(packet);
}

void VideoSink::Finish() {
    encoder_->Flush([&](AVPacket& packet) { MuxVideo(packet); });
    for (size_t i = 0; i < transcoders_.size(); ++i) {
        AudioTranscoder* transcoder = transcoders_[i].get();
        if (!transcoder) continue;
        const int64_t until =
            pad_sound_ ? av_rescale_q(video_end_, muxer_->streams[0]->time_base, transcoder->context().time_base)
                       : AV_NOPTS_VALUE;
        transcoder->Flush([&](AVPacket& encoded) { MuxEncoded(encoded, transcoder->context(), output_index_[i]); },
                          until);
    }
    int error = av_write_trailer(muxer_);
    if (error < 0) Fail(error);
    avio_flush(io_);
    if (io_->error < 0) Fail(io_->error);
    if (!write_error_.empty()) throw std::runtime_error(write_error_);
    if (output_) {
        output_->Commit();
    } else if (std::fflush(stdout) != 0) {
        throw std::runtime_error("cannot write standard output: " + std::string(std::strerror(errno)));
    }
}

}  // namespace yc
