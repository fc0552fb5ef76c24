// --preset auto on a file that can be seeked in: the noise is estimated on
// pictures spread through the pictures the run filters, read by a second
// opening of the input, so that the choice is made before the first picture
// is filtered and rests on more than the opening seconds (often black or a
// title card).
#pragma once

#include <optional>
#include <string>

#include "tools/media/input/source_opener.h"
#include "tools/noise_estimate.h"

namespace yc {

// Pictures decoded for the estimate: enough that a few odd ones do not
// decide, few enough that seeking to each costs little.
inline constexpr int kNoiseSamples = 8;

struct SampledNoise {
    PlaneNoise noise;
    std::string measured_on;  // as the estimate's line names it: "5 of 8 pictures spread through ..."
};

// The combined estimate of kNoiseSamples pictures (fewer in a shorter span)
// evenly spread through the span the request filters, each reached by
// seeking and converted to the working image as the run converts it;
// pictures mostly constant or clipped are left out unless all are. Empty
// when the input is not a regular file of pictures or video FFmpeg can seek
// in, its length is unknown, it holds a single picture, or reading a sample
// fails: the run then decides on the stream.
std::optional<SampledNoise> SampleNoise(const InputRequest& request);

}  // namespace yc
