/*
 * Re-encodes one copied audio stream. Packets are decoded, converted to the encoder's rate, sample
 * format and layout by a resampler built on the first decoded frame, then queued in a FIFO. The
 * queue is cut into frames of the encoder's size, and each encoded packet goes to the caller's
 * handler. Output timestamps count samples from the first decoded frame, so the sound has no gaps.
 * Flush drains the decoder and resampler, optionally pads silence to a given sample count, encodes
 * the short remainder and drains the encoder. Failures throw std::runtime_error.
 */
#include "tools/media/output/audio_transcoder.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "tools/media/ffmpeg/ffmpeg_log.h"

namespace yc {

namespace {

// Samples handed to encoders that take any number at once (PCM).
constexpr int kAnyFrameSize = 4096;

// Bit rates for lossy encoders, per channel: well above FFmpeg's bare
// defaults (AAC's 128 kbit/s for any layout), at the level a release of
// good quality uses, since sound re-encoded here was already coded once.
int64_t DefaultBitRate(AVCodecID codec, int channels) {
    // At least one channel is counted. Example: Opus with 6 channels gets 384 kbit/s, MP3 stereo
    // 192 kbit/s, AC-3 5.1 gets 448 kbit/s, and AAC stereo 192 kbit/s.
    const int64_t n = std::max(1, channels);
    switch (codec) {
        case AV_CODEC_ID_OPUS: return 64'000 * n;
        case AV_CODEC_ID_MP3: return n == 1 ? 128'000 : 192'000;
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_EAC3: return n <= 2 ? 192'000 : 448'000;
        default: return 96'000 * n;  // AAC, Vorbis, MP2, WMA and others
    }
}

// Keeps the source rate if the encoder lists it, else the smallest listed rate above it, else the
// highest listed. Example: 22050 Hz with {48000, 44100, 32000} gives 32000, and 96000 Hz gives
// 48000.
int ChooseSampleRate(const AVCodec& encoder, int source) {
    const int* rates = encoder.supported_samplerates;
    // An encoder without a list takes any rate. An unknown source rate becomes 48 kHz even when a
    // list exists.
    if (rates == nullptr || source <= 0) return source > 0 ? source : 48'000;
    int above = 0;
    int highest = 0;
    for (; *rates != 0; ++rates) {
        if (*rates == source) return source;
        if (*rates > source && (above == 0 || *rates < above)) above = *rates;
        highest = std::max(highest, *rates);
    }
    return above != 0 ? above : highest;
}

AVSampleFormat ChooseSampleFormat(const AVCodec& encoder, AVSampleFormat decoded) {
    const AVSampleFormat* formats = encoder.sample_fmts;
    // With no list, the decoded format is kept, or S16 when the decoder gave none.
    if (formats == nullptr) return decoded != AV_SAMPLE_FMT_NONE ? decoded : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == decoded) return *f;
    // The same samples, planar or packed, before any other.
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (av_get_packed_sample_fmt(*f) == av_get_packed_sample_fmt(decoded)) return *f;
    // Neither matches, so the encoder's first listed format is used.
    return formats[0];
}

// The source's layout with its channels named: PCM in Matroska or WAV
// often says only how many there are, and encoders and the resampler take
// the usual layout of that many.
void NamedLayout(const AVChannelLayout& source, AVChannelLayout& named) {
    // An unnamed or empty layout, or a failed copy, falls back to the usual layout for that many
    // channels, at least one.
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || source.nb_channels <= 0 ||
        av_channel_layout_copy(&named, &source) < 0)
        av_channel_layout_default(&named, std::max(1, source.nb_channels));
}

// The source's layout if the encoder takes it; else one of as many
// channels; else the richest it takes with fewer (7.1 becomes 5.1 for
// AC-3, not stereo); else its first.
void ChooseLayout(const AVCodec& encoder, const AVChannelLayout& source, AVChannelLayout& chosen) {
    const AVChannelLayout* layouts = encoder.ch_layouts;
    if (layouts == nullptr) {
        // An encoder with no list is given the source layout unchanged.
        av_channel_layout_copy(&chosen, &source);
        return;
    }
    const AVChannelLayout* pick = nullptr;
    for (const AVChannelLayout* l = layouts; l->nb_channels != 0 && !pick; ++l)
        if (av_channel_layout_compare(l, &source) == 0) pick = l;
    // Exact layouts are tried before any of the same count, so a listed source layout wins over
    // another of equal size.
    for (const AVChannelLayout* l = layouts; l->nb_channels != 0 && !pick; ++l)
        if (l->nb_channels == source.nb_channels) pick = l;
    if (!pick) {
        // Example: an 8-channel source and an encoder listing mono, stereo and 5.1 gives 5.1, the
        // largest count below 8.
        for (const AVChannelLayout* l = layouts; l->nb_channels != 0; ++l)
            if (l->nb_channels < source.nb_channels && (!pick || l->nb_channels > pick->nb_channels)) pick = l;
    }
    // Nothing has fewer channels (mono into a stereo-only encoder), so the encoder's first layout
    // is used.
    if (!pick) pick = layouts;
    av_channel_layout_copy(&chosen, pick);
}

// How much data a lossy encoder may spend. Vorbis is given a quality
// rather than a bit rate: libvorbis refuses fixed rates outside its tuned
// ones (at 8, 11 or 96 kHz, say), while its quality scale fits every rate.
void ChooseBitRate(AVCodecContext& context) {
    const AVCodecDescriptor* coding = avcodec_descriptor_get(context.codec_id);
    // Lossless codecs such as FLAC or PCM get no rate or quality.
    if (!coding || !(coding->props & AV_CODEC_PROP_LOSSY)) return;
    if (context.codec_id == AV_CODEC_ID_VORBIS) {
        constexpr int kVorbisQuality = 5;  // about 160 kbit/s for 44.1 kHz stereo
        context.flags |= AV_CODEC_FLAG_QSCALE;
        // FFmpeg's quality scale is in lambda units, so the level is multiplied by FF_QP2LAMBDA.
        context.global_quality = kVorbisQuality * FF_QP2LAMBDA;
        return;
    }
    context.bit_rate = DefaultBitRate(context.codec_id, context.ch_layout.nb_channels);
}

}  // namespace

// Prefers the text FFmpeg logged for the failure over the generic text of the error code.
void AudioTranscoder::Fail(const std::string& what, int error) const {
    std::string reason = TakeFfmpegError();
    if (reason.empty()) reason = AvErrorText(error);
    throw std::runtime_error("cannot " + what + " " + what_ + ": " + reason);
}

AudioTranscoder::AudioTranscoder(const AVCodec& encoder, const CopiedStream& source, bool global_header,
                                 const std::string& output_name, int sample_rate)
    : source_time_base_(source.time_base) {
    const AVCodecParameters& in = *source.parameters;
    what_ = "the sound of stream #" + std::to_string(source.source_index) + " (" + avcodec_get_name(in.codec_id) +
            ") as " + encoder.name + " for " + output_name;
    try {
        const AVCodec* decoder = avcodec_find_decoder(in.codec_id);
        if (!decoder) throw std::runtime_error("cannot re-encode " + what_ + ": FFmpeg has no decoder for it");
        decoder_ = avcodec_alloc_context3(decoder);
        encoder_ = avcodec_alloc_context3(&encoder);
        decoded_ = av_frame_alloc();
        resampled_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!decoder_ || !encoder_ || !decoded_ || !resampled_ || !packet_)
            throw std::runtime_error("out of memory opening " + what_);
        int error = avcodec_parameters_to_context(decoder_, &in);
        if (error < 0) Fail("decode", error);
        decoder_->pkt_timebase = source.time_base;
        error = avcodec_open2(decoder_, decoder, nullptr);
        if (error < 0) Fail("decode", error);

        // An explicit sample_rate overrides the decoder's, and either is then matched to what the
        // encoder lists.
        encoder_->sample_rate = ChooseSampleRate(encoder, sample_rate > 0 ? sample_rate : decoder_->sample_rate);
        encoder_->sample_fmt = ChooseSampleFormat(encoder, decoder_->sample_fmt);
        AVChannelLayout source_layout{};
        // The named copy is a temporary, freed once ChooseLayout has copied what it picked.
        NamedLayout(decoder_->ch_layout, source_layout);
        ChooseLayout(encoder, source_layout, encoder_->ch_layout);
        av_channel_layout_uninit(&source_layout);
        // One tick per sample, so pts counts samples and next_pts_ can advance by sample counts.
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
        ChooseBitRate(*encoder_);
        // FFmpeg's own Opus and Vorbis encoders are marked experimental.
        encoder_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (global_header) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Clears any earlier captured log so a failed open reports its own reason.
        TakeFfmpegError();
        error = avcodec_open2(encoder_, &encoder, nullptr);
        if (error < 0) Fail("encode", error);
        // Sized for kAnyFrameSize samples at first; writes enlarge it as needed.
        fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, kAnyFrameSize);
        if (!fifo_) throw std::runtime_error("out of memory opening " + what_);
    } catch (...) {
        // The destructor does not run when the constructor throws, so everything allocated so far
        // is freed here.
        Close();
        throw;
    }
}

AudioTranscoder::~AudioTranscoder() { Close(); }

void AudioTranscoder::Close() {
    // av_audio_fifo_free takes the pointer itself, so it is set to null here. The other free calls
    // clear theirs through the address.
    av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    swr_free(&resampler_);
    av_packet_free(&packet_);
    av_frame_free(&resampled_);
    av_frame_free(&decoded_);
    avcodec_free_context(&encoder_);
    avcodec_free_context(&decoder_);
}

void AudioTranscoder::Send(AVPacket& packet, const PacketHandler& handler) {
    const int error = avcodec_send_packet(decoder_, &packet);
    // A damaged packet costs its own samples only, as in FFmpeg's command.
    if (error < 0 && error != AVERROR_INVALIDDATA) Fail("decode", error);
    Receive(handler);
}

// `until` is a count of samples in the encoder's time base, or AV_NOPTS_VALUE for no padding. The
// steps run in order: the decoder is drained into the resampler, the resampler into the queue,
// silence is added, the remainder is encoded, and the encoder is drained.
void AudioTranscoder::Flush(const PacketHandler& handler, int64_t until) {
    const int error = avcodec_send_packet(decoder_, nullptr);
    if (error < 0 && error != AVERROR_EOF) Fail("decode", error);
    Receive(handler);
    // A resampler exists only once a frame was decoded. Passing null empties the samples it still
    // holds.
    if (resampler_) Resample(nullptr);
    if (until != AV_NOPTS_VALUE) {
        if (next_pts_ == AV_NOPTS_VALUE) next_pts_ = 0;  // none in the chosen frames: silence from the start
        PadWithSilence(until);
    }
    Encode(true, handler);
    const int sent = avcodec_send_frame(encoder_, nullptr);
    if (sent < 0 && sent != AVERROR_EOF) Fail("encode", sent);
    Drain(handler);
}

void AudioTranscoder::PadWithSilence(int64_t until) {
    // Example: until 48000, next_pts_ 40000 and 4000 samples queued gives 4000 samples of silence.
    const int64_t missing = until - (next_pts_ + av_audio_fifo_size(fifo_));
    if (missing <= 0) return;
    FramePtr silence(av_frame_alloc());
    if (!silence) throw std::runtime_error("out of memory encoding " + what_);
    // One call writes at most INT32_MAX / 8 samples.
    silence->nb_samples = static_cast<int>(std::min<int64_t>(missing, INT32_MAX / 8));
    silence->format = encoder_->sample_fmt;
    silence->sample_rate = encoder_->sample_rate;
    if (av_channel_layout_copy(&silence->ch_layout, &encoder_->ch_layout) < 0 ||
        av_frame_get_buffer(silence.get(), 0) < 0)
        throw std::runtime_error("out of memory encoding " + what_);
    av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, encoder_->ch_layout.nb_channels,
                           encoder_->sample_fmt);
    if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(silence->extended_data), silence->nb_samples) <
        silence->nb_samples)
        throw std::runtime_error("out of memory encoding " + what_);
}

// Takes frames until the decoder needs more input or has ended. Frames it reports as invalid are
// skipped.
void AudioTranscoder::Receive(const PacketHandler& handler) {
    while (true) {
        const int error = avcodec_receive_frame(decoder_, decoded_);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error == AVERROR_INVALIDDATA) continue;
        if (error < 0) Fail("decode", error);
        if (next_pts_ == AV_NOPTS_VALUE) {
            // The first sample's time places the whole stream: later ones
            // follow without gaps, as the encoder counts them.
            const int64_t ts = decoded_->best_effort_timestamp;
            // Example: a first timestamp of 90000 in 1/90000 becomes 48000 for a 48 kHz encoder,
            // so the sound starts at one second.
            next_pts_ = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, source_time_base_, encoder_->time_base);
        }
        Resample(decoded_);
        // Unreferenced so decoded_ can take the next frame.
        av_frame_unref(decoded_);
        Encode(false, handler);
    }
}

void AudioTranscoder::Resample(const AVFrame* frame) {
    // Built from the first decoded frame's own format, rate and layout rather than the decoder
    // context's.
    if (!resampler_) {
        AVChannelLayout in{};
        NamedLayout(frame->ch_layout, in);
        const int error =
            swr_alloc_set_opts2(&resampler_, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate, &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        // swr_init's own code is not kept, so its failure is reported as EINVAL.
        if (error < 0 || swr_init(resampler_) < 0) Fail("resample", error < 0 ? error : AVERROR(EINVAL));
    }
    const int input_samples = frame ? frame->nb_samples : 0;
    // An upper bound on the output for this input plus what the resampler holds. A null frame with
    // zero input asks only for the held samples.
    const int room = swr_get_out_samples(resampler_, input_samples);
    if (room <= 0) return;
    // A frame of the encoder's format as the buffer for the converted samples.
    av_frame_unref(resampled_);
    resampled_->format = encoder_->sample_fmt;
    resampled_->sample_rate = encoder_->sample_rate;
    resampled_->nb_samples = room;
    if (av_channel_layout_copy(&resampled_->ch_layout, &encoder_->ch_layout) < 0 ||
        av_frame_get_buffer(resampled_, 0) < 0)
        throw std::runtime_error("out of memory converting " + what_);
    const int converted =
        swr_convert(resampler_, resampled_->extended_data, room,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, input_samples);
    if (converted < 0) Fail("resample", converted);
    if (converted > 0 &&
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(resampled_->extended_data), converted) < converted)
        throw std::runtime_error("out of memory converting " + what_);
}

void AudioTranscoder::Encode(bool final, const PacketHandler& handler) {
    // Encoders with no fixed frame size, or with variable sizes, are fed 4096-sample chunks.
    const bool any_size =
        encoder_->frame_size <= 0 || (encoder_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const int size = any_size ? kAnyFrameSize : encoder_->frame_size;
    // Normally only whole frames are taken. The final pass also takes the remainder.
    while (av_audio_fifo_size(fifo_) >= size || (final && av_audio_fifo_size(fifo_) > 0)) {
        const int available = std::min(size, av_audio_fifo_size(fifo_));
        // A short last frame is padded with silence for encoders that need
        // whole frames.
        const bool pad =
            available < size && !any_size && !(encoder_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        FramePtr frame(av_frame_alloc());
        if (!frame) throw std::runtime_error("out of memory encoding " + what_);
        frame->nb_samples = pad ? size : available;
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::runtime_error("out of memory encoding " + what_);
        if (pad)
            av_samples_set_silence(frame->extended_data, 0, size, encoder_->ch_layout.nb_channels,
                                   encoder_->sample_fmt);
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->extended_data), available) < available)
            throw std::runtime_error("cannot encode " + what_ + ": samples lost in the queue");
        frame->pts = next_pts_;
        // Advances by the real samples only, not the padded size, so padding adds no time.
        next_pts_ += available;
        const int error = avcodec_send_frame(encoder_, frame.get());
        if (error < 0) Fail("encode", error);
        Drain(handler);
    }
}

void AudioTranscoder::Drain(const PacketHandler& handler) {
    while (true) {
        const int error = avcodec_receive_packet(encoder_, packet_);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) Fail("encode", error);
        // The packet is unreferenced as soon as the handler returns, so the handler must reference
        // or copy what it keeps.
        handler(*packet_);
        av_packet_unref(packet_);
    }
}

}  // namespace yc
