// Conversion between pictures in FFmpeg's pixel formats and the host's
// working image (PixelYC: Y 0..4096 from black to white, Cb and Cr
// -2048..2048). Arithmetic is in double with one rounding to the nearest
// integer at the end; back-conversion clamps to the code range.
#pragma once

#include <memory>
#include <vector>

#include "host/yc_image.h"
#include "tools/media/chroma_resampler.h"
#include "tools/media/colour_traits.h"

namespace yc {

class ColourConverter {
public:
    // Throws std::runtime_error for a format it cannot read or write
    // sample by sample (see IsDirectFormat).
    ColourConverter(const ColourTraits& traits, int width, int height);

    // Formats whose samples are plain integers of up to 16 bits: YCbCr,
    // RGB and grey, planar or packed, with or without alpha. Others
    // (palettes, Bayer, floating point, hardware frames, XYZ) go through
    // swscale first.
    static bool IsDirectFormat(AVPixelFormat format);

    const ColourTraits& traits() const { return traits_; }

    // `frame` holds traits().format at the converter's size; `image` is
    // resized if needed.
    void ToHost(const AVFrame& frame, YcImage& image);
    // Fills an allocated `frame` of traits().format at the converter's size.
    void FromHost(const YcImage& image, AVFrame& frame);

private:
    enum class Family { Yuv, Rgb, Grey };
    void ReadLine(const AVFrame& frame, int component, int y, int length);
    void WriteLine(AVFrame& frame, int component, int y, int length);

    ColourTraits traits_;
    const AVPixFmtDescriptor* desc_;
    Family family_;
    int width_;
    int height_;
    int chroma_width_;
    int chroma_height_;
    // Code value = offset + host value * scale, per component.
    double code_offset_[3];
    double code_scale_[3];
    double code_max_[4];
    LumaWeights weights_;
    std::unique_ptr<ChromaResampler> horizontal_;
    std::unique_ptr<ChromaResampler> vertical_;
    std::vector<uint16_t> line_;
    std::vector<double> chroma_sub_[2];    // chroma on the subsampled grid
    std::vector<double> chroma_wide_[2];   // after the horizontal pass
    std::vector<double> chroma_full_[2];   // on the full grid
};

}  // namespace yc
