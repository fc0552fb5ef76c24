// RGBA8888 frames (bytes R, G, B, A per pixel, rows packed) to and from the
// host's working image, with ycfilter's conversion of an untagged full-range
// RGB picture: the same row loops (colour/conversion_rows.h) and the
// same matrix, BT.709 from 720 lines up and BT.601 below. Alpha does not
// enter the working image; FromHost copies it from a source frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/colour_matrix.h"
#include "colour/conversion_rows.h"
#include "frame/host_contract.h"

namespace yc {
class ThreadPool;
}

namespace yc::frei0r {

class RgbaConverter {
public:
    // Working space for up to `threads` threads; throws std::bad_alloc.
    RgbaConverter(int width, int height, int threads);

    // `image` has the converter's size at `pitch` elements per row.
    void ToHost(const uint8_t* rgba, PixelYC* image, ptrdiff_t pitch, ThreadPool& pool);
    // Writes `rgba` from `image`, alpha from `alpha_source` (which may be
    // `rgba` itself).
    void FromHost(const PixelYC* image, ptrdiff_t pitch, const uint8_t* alpha_source, uint8_t* rgba, ThreadPool& pool);

private:
    struct Job {
        bool to_host;
        const uint8_t* in;
        uint8_t* out;
        PixelYC* image;
        const PixelYC* image_in;
        ptrdiff_t pitch;
    };
    struct Scratch {
        std::vector<double> rgb[3];
        std::vector<uint16_t> codes[3];
    };
    static void FRAME_CDECL RunBand(int index, int count, void* self, void* job);
    void ToHostRows(const Job& job, int first, int end, Scratch& scratch) const;
    void FromHostRows(const Job& job, int first, int end, Scratch& scratch) const;

    int width_;
    int height_;
    RgbMatrix matrix_;
    ConversionRows rows_;
    double value_of_code_[256];
    double code_max_[3] = {255.0, 255.0, 255.0};
    std::vector<Scratch> scratch_;
};

}  // namespace yc::frei0r
