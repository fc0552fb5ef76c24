// The straightforward colour conversion that the fast ColourConverter must
// match bit for bit: one line at a time through av_read_image_line2 and
// av_write_image_line2, double arithmetic per element, and chroma resampled
// one line (or one column) at a time. Kept deliberately simple; it is the
// yardstick in tests and benchmarks, never used by the tool.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/yc_image.h"
#include "tools/media/conversion/colour_traits.h"

namespace yc {

class ReferenceChromaResampler {
public:
    // `full_length` samples on the full grid; chroma sample i sits at
    // (1 << log2_factor) * i + offset in full-grid samples.
    ReferenceChromaResampler(int full_length, int log2_factor, double offset);

    int full_length() const { return full_length_; }
    int sub_length() const { return sub_length_; }

    // Strided access: element k of a line is at data[k * stride].
    void Up(const double* sub, ptrdiff_t sub_stride, double* full, ptrdiff_t full_stride) const;
    void Down(const double* full, ptrdiff_t full_stride, double* sub, ptrdiff_t sub_stride) const;

private:
    // Full-grid sample or chroma sample `index` weighs `value`.
    struct Weight {
        int index;
        double value;
    };
    int full_length_;
    int sub_length_;
    // The weights each chroma sample takes from the full grid (in order
    // along the line), and each full-grid sample from the chroma samples.
    std::vector<std::vector<Weight>> down_;
    std::vector<std::vector<Weight>> up_;
    // The tridiagonal system (down-sampling after interpolation), factored
    // for the Thomas algorithm.
    std::vector<double> lower_;
    std::vector<double> upper_prime_;
    std::vector<double> pivot_;
    mutable std::vector<double> scratch_;
};

class ReferenceColourConverter {
public:
    // Throws std::runtime_error for a format it cannot read or write
    // sample by sample (see IsDirectFormat).
    ReferenceColourConverter(const ColourTraits& traits, int width, int height);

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
    std::unique_ptr<ReferenceChromaResampler> horizontal_;
    std::unique_ptr<ReferenceChromaResampler> vertical_;
    std::vector<uint16_t> line_;
    std::vector<double> chroma_sub_[2];   // chroma on the subsampled grid
    std::vector<double> chroma_wide_[2];  // after the horizontal pass
    std::vector<double> chroma_full_[2];  // on the full grid
};

}  // namespace yc
