/*
 * Decodes each packet of a text subtitle stream into an AVSubtitle and encodes it again with
 * another subtitle encoder, passing each new packet to a callback. The constructor opens the
 * decoder with the source's parameters and time base, hands the decoder's style header to the
 * encoder, and opens the encoder in milliseconds. If any step fails, it frees both contexts before
 * rethrowing. Send then handles one packet at a time and recomputes each cue's start and duration
 * in milliseconds.
 */
#include "tools/media/output/subtitle_transcoder.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg_log.h"

namespace yc {

namespace {

// Room for one encoded cue: text subtitles are a few hundred bytes.
constexpr int kCueBufferSize = 1 << 20;

// The encoder's time base, and the unit of every packet timestamp Send produces.
constexpr AVRational kMilliseconds{1, 1000};

// Frees the decoded cue on every way out of Send, including a throw from the encoder or the
// handler.
struct SubtitleGuard {
    AVSubtitle subtitle{};
    ~SubtitleGuard() { avsubtitle_free(&subtitle); }
};

}  // namespace

SubtitleTranscoder::SubtitleTranscoder(const AVCodec& encoder, const CopiedStream& source,
                                       const std::string& output_name)
    : source_time_base_(source.time_base) {
    const AVCodecParameters& in = *source.parameters;
    what_ = "the subtitles of stream #" + std::to_string(source.source_index) + " (" + avcodec_get_name(in.codec_id) +
            ") as " + encoder.name + " for " + output_name;
    auto fail = [&](int error) {
        std::string reason = TakeFfmpegError();
        if (reason.empty()) reason = AvErrorText(error);
        throw std::runtime_error("cannot convert " + what_ + ": " + reason);
    };
    try {
        const AVCodec* decoder = avcodec_find_decoder(in.codec_id);
        if (!decoder) throw std::runtime_error("cannot convert " + what_ + ": FFmpeg has no decoder for it");
        decoder_ = avcodec_alloc_context3(decoder);
        encoder_ = avcodec_alloc_context3(&encoder);
        if (!decoder_ || !encoder_) throw std::runtime_error("out of memory opening " + what_);
        int error = avcodec_parameters_to_context(decoder_, &in);
        if (error < 0) fail(error);
        decoder_->pkt_timebase = source.time_base;
        error = avcodec_open2(decoder_, decoder, nullptr);
        if (error < 0) fail(error);
        // The styles the decoder's cues refer to (an ASS header) go with
        // them to the encoder.
        if (decoder_->subtitle_header && decoder_->subtitle_header_size > 0) {
            // The extra zeroed byte leaves the copied header terminated as a C string.
            encoder_->subtitle_header = static_cast<uint8_t*>(av_mallocz(decoder_->subtitle_header_size + 1));
            if (!encoder_->subtitle_header) throw std::runtime_error("out of memory opening " + what_);
            std::memcpy(encoder_->subtitle_header, decoder_->subtitle_header, decoder_->subtitle_header_size);
            encoder_->subtitle_header_size = decoder_->subtitle_header_size;
        }
        encoder_->time_base = kMilliseconds;
        // Discards any error text already pending, so a failure to open is reported with the
        // encoder's own reason.
        TakeFfmpegError();
        error = avcodec_open2(encoder_, &encoder, nullptr);
        if (error < 0) fail(error);
    } catch (...) {
        // A throwing constructor never reaches the destructor, so the contexts allocated so far
        // are freed here.
        Close();
        throw;
    }
}

SubtitleTranscoder::~SubtitleTranscoder() { Close(); }

void SubtitleTranscoder::Close() {
    avcodec_free_context(&encoder_);
    avcodec_free_context(&decoder_);
}

void SubtitleTranscoder::Send(const AVPacket& packet, const PacketHandler& handler) {
    SubtitleGuard cue;
    int got = 0;
    // A damaged cue is lost alone, as in FFmpeg's command.
    if (avcodec_decode_subtitle2(decoder_, &cue.subtitle, &got, const_cast<AVPacket*>(&packet)) < 0 || !got) return;
    AVSubtitle& subtitle = cue.subtitle;
    if (subtitle.num_rects == 0) return;
    // Falls back to dts and then to 0 when the packet carries no timestamps.
    const int64_t packet_start = packet.pts != AV_NOPTS_VALUE   ? packet.pts
                                 : packet.dts != AV_NOPTS_VALUE ? packet.dts
                                                                : 0;
    // With pts 90000 in a 1/90000 base and start_display_time 500, start is 1000 + 500 = 1500 ms.
    int64_t start = subtitle.pts != AV_NOPTS_VALUE ? av_rescale_q(subtitle.pts, kMicroseconds, kMilliseconds)
                                                   : av_rescale_q(packet_start, source_time_base_, kMilliseconds);
    start += subtitle.start_display_time;
    // Cues without an end of their own last as long as their packet.
    int64_t duration = static_cast<int64_t>(subtitle.end_display_time) - subtitle.start_display_time;
    // With end 0 or UINT32_MAX, a packet duration of 2000 in a 1/1000 base gives 2000 ms.
    if (subtitle.end_display_time == 0 || subtitle.end_display_time == UINT32_MAX)
        duration = av_rescale_q(packet.duration, source_time_base_, kMilliseconds);
    // The start offset is now folded into pts, so the display times become relative to it;
    // otherwise the offset would count twice.
    subtitle.end_display_time -= subtitle.start_display_time;
    subtitle.start_display_time = 0;
    subtitle.pts = av_rescale_q(start, kMilliseconds, kMicroseconds);

    std::vector<uint8_t> buffer(kCueBufferSize);
    TakeFfmpegError();
    const int size = avcodec_encode_subtitle(encoder_, buffer.data(), kCueBufferSize, &subtitle);
    if (size < 0) {
        std::string reason = TakeFfmpegError();
        if (reason.empty()) reason = AvErrorText(size);
        throw std::runtime_error("cannot convert " + what_ + ": " + reason);
    }
    PacketPtr encoded(av_packet_alloc());
    if (!encoded || av_new_packet(encoded.get(), size) < 0)
        throw std::runtime_error("out of memory converting " + what_);
    std::memcpy(encoded->data, buffer.data(), static_cast<size_t>(size));
    // These are in milliseconds, the encoder's time base, which the output stream is expected to
    // use.
    encoded->pts = start;
    encoded->dts = start;
    encoded->duration = duration;
    handler(*encoded);
}

}  // namespace yc
