// Where to start decoding for --frames A:B without decoding every earlier
// frame: when a stream's pictures follow one another at a constant frame
// duration, picture A (in presentation order) shows at the first picture's
// time plus A durations. The source seeks to the keyframe before that time
// and checks on the way that the pictures it decodes lie on that grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

struct SeekPlan {
    int64_t step = 0;    // one frame, in the stream's time base
    int64_t target = 0;  // the timestamp of picture `first`
};

// The plan for reaching picture `first` of `stream` whose picture 0 has the
// timestamp `first_pts`, or nullopt (with the reason in `why_not`) when the
// input cannot seek (a pipe), holds a still picture, or its timing is not
// regular as far as the container tells: the declared and the average frame
// rates differ, one frame is not a whole number of time-base ticks, the
// frame count and the duration disagree, or the container does not account
// for every frame before A.
std::optional<SeekPlan> PlanSeek(const AVFormatContext& format, const AVStream& stream, int64_t first_pts,
                                 int64_t first, std::string* why_not = nullptr);

// How one attempt went: the pictures decoded after a seek, checked one by one.
class LandingCheck {
public:
    enum class Verdict {
        Before,   // a picture before the target, on the grid: drop it and go on
        Reached,  // the target picture
        TooLate,  // the first picture is not a keyframe at or before the target: seek earlier
        Broken,   // off the grid, or a gap: the timing is not regular after all
    };
    LandingCheck(const SeekPlan& plan, int64_t first_pts) : plan_(plan), first_pts_(first_pts) {}
    Verdict Picture(int64_t pts, bool keyframe);
    // Whether a keyframe on the grid has been found.
    bool landed() const { return landed_; }

private:
    SeekPlan plan_;
    int64_t first_pts_;
    bool landed_ = false;
    int64_t expected_ = 0;
};

}  // namespace yc
