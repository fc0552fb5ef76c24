// Writes a video file: encodes the filtered pictures, copies, re-encodes
// or converts the sound and subtitle streams, and muxes them into the
// container its name asks for. Everything goes to a temporary file beside the target, which
// replaces the target only once the file is complete.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tools/atomic_output.h"
#include "tools/media/output/audio_transcoder.h"
#include "tools/media/output/subtitle_transcoder.h"
#include "tools/media/output/video_encoder.h"

namespace yc {

class VideoSink : public FrameSink {
public:
    // Throws std::runtime_error: the output cannot be created, a copied
    // stream does not fit the container, the encoder refuses its settings.
    VideoSink(const std::string& path, const OutputPlan& plan, const StreamInfo& source, int width, int height);
    ~VideoSink() override;

    void Prepare(VideoFrame& frame, int lane) override;
    int preparation_lanes() const override;
    void WriteFrame(VideoFrame& frame) override;
    void WritePacket(AVPacket& packet) override;
    void Finish() override;
    int64_t BytesWritten() const override { return bytes_written_.load(std::memory_order_relaxed); }

private:
    void Open(const OutputPlan& plan, const StreamInfo& source, int width, int height);
    void Close();
    static int WriteCallback(void* opaque, uint8_t* data, int size) noexcept;
    static int64_t SeekCallback(void* opaque, int64_t offset, int whence) noexcept;
    static int OpenCallback(AVFormatContext* muxer, AVIOContext** io, const char* url, int flags,
                            AVDictionary** options) noexcept;
    // Returns the notes on streams not copied as they are.
    std::vector<std::string> AddCopiedStreams(const OutputPlan& plan, const StreamInfo& source);
    void Mux(AVPacket& packet);
    AVStream* NewStream(const AVCodecContext& encoder);  // for a re-encoded or converted stream
    void MuxVideo(AVPacket& packet);                     // an encoded picture, in the encoder's time base
    void MuxEncoded(AVPacket& packet, const AVCodecContext& encoder, int index);
    [[noreturn]] void Fail(int error) const;

    std::string path_;                       // "standard output" for -
    std::unique_ptr<AtomicOutput> output_;   // none for standard output
    std::string write_error_;                // set by WriteCallback
    int64_t position_ = 0;                   // where the muxer writes next
    std::atomic<int64_t> bytes_written_{0};  // the furthest end written, for the progress line
    AVIOContext* io_ = nullptr;
    AVFormatContext* muxer_ = nullptr;
    std::unique_ptr<VideoEncoder> encoder_;
    std::vector<AVRational> copied_time_bases_;                  // of the copied streams
    std::vector<int> output_index_;                              // copied stream -> output stream, -1: dropped
    std::vector<std::unique_ptr<AudioTranscoder>> transcoders_;  // per copied stream; null: copied as it is
    std::vector<std::unique_ptr<SubtitleTranscoder>> subtitle_transcoders_;  // likewise, for converted subtitles
    int64_t video_end_ = 0;       // of the last picture written, in the video stream's time base
    int64_t frame_duration_ = 1;  // in the video stream's time base
    bool pad_sound_ = false;      // re-encoded sound ends with silence where it ends before the video
};

}  // namespace yc
