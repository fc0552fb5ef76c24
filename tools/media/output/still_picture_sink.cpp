/*
 * Encodes one picture into a file written through AtomicOutput. WriteFrame converts the frame if
 * Prepare has not, sends it to the encoder and writes each packet out. Finish flushes the
 * encoder's last packets and commits the file.
 */
#include "tools/media/output/still_picture_sink.h"

#include <stdexcept>

namespace yc {

StillPictureSink::StillPictureSink(const std::string& path, const OutputPlan& plan, const StreamInfo& source, int width,
                                   int height)
    : path_(path),
      output_(path, plan.overwrite),
      encoder_(std::make_unique<VideoEncoder>(plan, source, width, height, false, path)) {}

void StillPictureSink::WriteFrame(VideoFrame& frame) {
    // The count goes up before the test, so the first call sees 0 and passes, and every later call
    // throws; Finish uses the same count to refuse an empty input.
    if (frames_++ > 0)
        throw std::runtime_error(path_ +
                                 " holds a single picture but the input has more: pick one with --frames N:N+1");
    Prepare(frame, 0);
    encoder_->Send(*frame.encoded, 0,
                   [&](AVPacket& packet) { output_.Write(packet.data, static_cast<size_t>(packet.size)); });
}

int StillPictureSink::preparation_lanes() const { return encoder_->conversion_lanes(); }

void StillPictureSink::Prepare(VideoFrame& frame, int lane) {
    // A frame already converted on a preparation lane is not converted again when WriteFrame calls
    // this with lane 0.
    if (!frame.encoded) frame.encoded = encoder_->Convert(frame.image, frame.alpha, lane);
}

void StillPictureSink::Finish() {
    if (frames_ == 0) throw std::runtime_error("no picture to write to " + path_);
    encoder_->Flush([&](AVPacket& packet) { output_.Write(packet.data, static_cast<size_t>(packet.size)); });
    output_.Commit();
}

}  // namespace yc
