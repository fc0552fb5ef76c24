// A run that keeps what it filtered (--keep-partial) and is interrupted
// (SIGINT, Ctrl-C) stops reading, and its output is finished with the
// pictures read so far: this source ends the stream there.
#pragma once

#include <cstdint>
#include <string>

#include "tools/pipeline/frame_stream.h"

namespace yc {

class InterruptibleSource : public StreamSource {
public:
    // Reads `source` until a stop is requested (see FinishOutputsOnInterrupt,
    // enabled while this object lives).
    explicit InterruptibleSource(StreamSource& source);
    ~InterruptibleSource() override;
    InterruptibleSource(const InterruptibleSource&) = delete;
    InterruptibleSource& operator=(const InterruptibleSource&) = delete;

    // Ends the stream once a stop is requested; throws std::runtime_error
    // if that comes before the first picture, as there is nothing to keep.
    bool Next(StreamItem& item) override;
    void Convert(VideoFrame& frame, int lane) override { source_.Convert(frame, lane); }
    int conversion_lanes() const override { return source_.conversion_lanes(); }
    // After an interruption, says so and how many pictures were read.
    std::string warning() const override;

private:
    StreamSource& source_;
    int64_t frames_ = 0;
    bool interrupted_ = false;
};

}  // namespace yc
