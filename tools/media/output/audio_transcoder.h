// Re-encodes one sound stream for a container that cannot hold it as it
// is (ffmpeg -c:a CODEC): decodes the copied packets, converts the samples
// with libswresample to a format, rate and layout the encoder takes, cuts
// them into the encoder's frame size and encodes them. The packets arrive
// as the source delivers copied ones (cut to the chosen frames, shifted
// to the output's start), so the sound keeps its place beside the video.
#pragma once

#include <functional>
#include <string>

#include "tools/media/ffmpeg/stream_info.h"

struct SwrContext;
struct AVAudioFifo;

namespace yc {

class AudioTranscoder {
public:
    using PacketHandler = std::function<void(AVPacket&)>;

    // Opens the decoder for `source` and `encoder` with a sensible default
    // bit rate, at `sample_rate` if the container needs one (0: the
    // source's, or the nearest the encoder takes). Throws
    // std::runtime_error naming the stream and the reason.
    AudioTranscoder(const AVCodec& encoder, const CopiedStream& source, bool global_header,
                    const std::string& output_name, int sample_rate = 0);
    ~AudioTranscoder();
    AudioTranscoder(const AudioTranscoder&) = delete;
    AudioTranscoder& operator=(const AudioTranscoder&) = delete;

    // The encoder, for the output stream's parameters; its time base is
    // one tick per sample.
    const AVCodecContext& context() const { return *encoder_; }
    // A packet of the source stream, timestamps in its time base; encoded
    // packets go to `handler` with timestamps in context().time_base.
    void Send(AVPacket& packet, const PacketHandler& handler);
    // The end of the stream; with `until` (in context().time_base), sound
    // that ends sooner is followed by silence up to it.
    void Flush(const PacketHandler& handler, int64_t until = AV_NOPTS_VALUE);

private:
    void Close();
    void Receive(const PacketHandler& handler);
    void Resample(const AVFrame* frame);
    void PadWithSilence(int64_t until);
    void Encode(bool final, const PacketHandler& handler);
    void Drain(const PacketHandler& handler);
    [[noreturn]] void Fail(const std::string& what, int error) const;

    std::string what_;  // "the sound of stream #1 (aac) for out.webm", for messages
    AVRational source_time_base_{1, 1000};
    AVCodecContext* decoder_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVFrame* resampled_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t next_pts_ = AV_NOPTS_VALUE;  // of the next encoded sample, in samples
};

}  // namespace yc
