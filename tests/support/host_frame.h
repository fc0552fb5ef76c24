// One frame through our host layer (FilterHost) at a chosen row pitch, with
// the frame's padding marked, and whether the padding of the frame and of the
// host's scratch image came through untouched, following the image the
// plug-in designates as its result.
#pragma once

#include <vector>

#include "host/filter_host.h"
#include "padded_frame.h"

namespace yc::testing {

struct HostFrameResult {
    std::vector<PixelYC> pixels;  // the visible result, packed
    bool padding_intact;
};

inline std::vector<PixelYC> PaddingOf(const YcImage& image) {
    std::vector<PixelYC> padding;
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width(); x < image.pitch(); ++x) padding.push_back(image.row(y)[x]);
    return padding;
}

// Throws HostError as FilterHost::ProcessFrame does.
inline HostFrameResult FilterThroughHost(FilterHost& host, const std::vector<PixelYC>& packed, int width, int height,
                                         int pitch) {
    host.ReserveScratch(width, height, pitch);
    YcImage image(width, height, pitch);
    image.FillPadding(kPaddingMarker);
    image.LoadPacked(packed.data());
    const std::vector<PixelYC> edit_padding = PaddingOf(image), scratch_padding = PaddingOf(host.scratch());
    const PixelYC* const edit_storage = image.data();

    host.ProcessFrame(image);

    HostFrameResult result{std::vector<PixelYC>(packed.size()), false};
    image.StorePacked(result.pixels.data());
    // After an exchange the frame holds what was the scratch image.
    const bool exchanged = image.data() != edit_storage;
    result.padding_intact = PaddingOf(image) == (exchanged ? scratch_padding : edit_padding) &&
                            PaddingOf(host.scratch()) == (exchanged ? edit_padding : scratch_padding);
    return result;
}

}  // namespace yc::testing
