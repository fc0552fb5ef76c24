/*
 * Converts pictures between FFmpeg pixel formats and the host's YcImage of 16-bit Y, Cb and Cr
 * samples, in which 4096 is full scale, working in doubles as a reference for tests to compare
 * against. ReferenceChromaResampler covers one axis of chroma subsampling: it builds triangle
 * down-sampling and linear up-sampling weights, then factors a tridiagonal system so that Down of
 * Up gives back the chroma samples. ReferenceColourConverter sorts a format into RGB, grey or YUV
 * and derives per-component code offsets and scales from range and depth. ToHost and FromHost move
 * each line through FFmpeg's line reader and writer via the shared buffer line_.
 */
#include "tests/support/reference_colour_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

namespace yc {

// sub_length_ rounds up: a full line of 5 with log2_factor 1 gives (5 + 1) >> 1 = 3 chroma
// samples.
ReferenceChromaResampler::ReferenceChromaResampler(int full_length, int log2_factor, double offset)
    : full_length_(full_length),
      sub_length_((full_length + (1 << log2_factor) - 1) >> log2_factor),
      down_(static_cast<size_t>(sub_length_)),
      up_(static_cast<size_t>(full_length)),
      lower_(static_cast<size_t>(sub_length_)),
      upper_prime_(static_cast<size_t>(sub_length_)),
      pivot_(static_cast<size_t>(sub_length_)),
      scratch_(static_cast<size_t>(sub_length_)) {
    // Lines of no samples are rejected before any weight is built.
    if (full_length < 1) throw std::invalid_argument("chroma line of no samples");
    const double step = std::ldexp(1.0, log2_factor);
    // Where chroma sample i sits on the full grid.
    auto position = [&](int i) { return offset + step * i; };
    const int last = sub_length_ - 1;

    // Down-sampling: chroma sample i is the mean of the full-grid samples
    // under a triangle of half-width one chroma step centred on it, the
    // triangle cut off at the ends of the line and scaled to sum to one.
    for (int i = 0; i <= last; ++i) {
        std::vector<Weight>& row = down_[static_cast<size_t>(i)];
        double total = 0.0;
        // The triangle is zero from one step away on either side.
        const int from = std::max(0, static_cast<int>(position(i) - step));
        const int to = std::min(full_length_ - 1, static_cast<int>(position(i) + step));
        for (int x = from; x <= to; ++x) {
            const double height = std::max(0.0, 1.0 - std::fabs(x - position(i)) / step);
            // Samples exactly one step away have height zero and are left out, so each row holds
            // only its nonzero weights.
            if (height == 0.0) continue;
            row.push_back({x, height});
            total += height;
        }
        // Continuing the example, heights 0.5, 1 and 0.5 at x = 1..3 total 2, giving 0.25, 0.5 and
        // 0.25. At the line's start, sample 0 keeps 1 and 0.5, giving 2/3 and 1/3.
        for (Weight& w : row) w.value /= total;
    }

    // Up-sampling: full-grid sample x lies between the chroma samples on
    // either side of it and takes from each in proportion to its nearness;
    // before the first and after the last chroma sample it repeats that one.
    int below = -1;  // the last chroma sample at or before x
    for (int x = 0; x < full_length_; ++x) {
        std::vector<Weight>& row = up_[static_cast<size_t>(x)];
        while (below < last && position(below + 1) <= x) ++below;
        // x lies before the first chroma position, for example x = 0 when the offset is 0.5.
        if (below < 0) {
            row.push_back({0, 1.0});
        } else if (below == last) {
            row.push_back({last, 1.0});
        } else {
            // With offset 0 and step 2, x = 3 has below = 1 at position 2, so both weights are
            // 0.5. At x = 2, from_below is 0 and only one weight is pushed.
            const double to_next = (position(below + 1) - x) / step;
            const double from_below = (x - position(below)) / step;
            row.push_back({below, to_next});
            // Each row therefore holds one or two weights, which Up relies on.
            if (from_below != 0.0) row.push_back({below + 1, from_below});
        }
    }

    // Up must give back the chroma samples when down-sampled again, so it
    // first solves (down * interpolation) pre = sub. The product couples a
    // chroma sample with its neighbours only: it is tridiagonal.
    std::vector<double> diagonal(static_cast<size_t>(sub_length_), 0.0);
    std::vector<double> upper(static_cast<size_t>(sub_length_), 0.0);
    for (int i = 0; i <= last; ++i) {
        // Row i of down times interpolation: each full-grid sample under chroma sample i
        // contributes its up-sampling weights.
        std::map<int, double> product_row;
        for (const Weight& d : down_[static_cast<size_t>(i)])
            for (const Weight& u : up_[static_cast<size_t>(d.index)]) product_row[u.index] += d.value * u.value;
        // Only the diagonal and its two neighbours may be filled, so the system stays tridiagonal.
        for (const auto& [column, value] : product_row) {
            if (column == i)
                diagonal[static_cast<size_t>(i)] = value;
            else if (column == i - 1)
                lower_[static_cast<size_t>(i)] = value;
            else if (column == i + 1)
                upper[static_cast<size_t>(i)] = value;
            else
                throw std::logic_error("chroma resampling couples samples more than one step apart");
        }
    }
    // Thomas algorithm: forward elimination, factored once.
    for (int i = 0; i <= last; ++i) {
        const size_t u = static_cast<size_t>(i);
        const double previous = i > 0 ? upper_prime_[u - 1] : 0.0;
        // pivot_, lower_ and upper_prime_ are kept so that each Up call only does the two
        // substitutions.
        pivot_[u] = diagonal[u] - lower_[u] * previous;
        upper_prime_[u] = upper[u] / pivot_[u];
    }
}

// Uses the member scratch_ for the solution, so calls on one resampler share that buffer.
void ReferenceChromaResampler::Up(const double* sub, ptrdiff_t sub_stride, double* full, ptrdiff_t full_stride) const {
    // Solve the tridiagonal system for the pre-filtered samples...
    for (int i = 0; i < sub_length_; ++i) {
        const size_t u = static_cast<size_t>(i);
        const double previous = i > 0 ? scratch_[u - 1] : 0.0;
        // Forward substitution with the factored pivots.
        scratch_[u] = (sub[i * sub_stride] - lower_[u] * previous) / pivot_[u];
    }
    // Back substitution from the second-to-last sample, since the last is already final.
    for (int i = sub_length_ - 2; i >= 0; --i) {
        const size_t u = static_cast<size_t>(i);
        scratch_[u] -= upper_prime_[u] * scratch_[u + 1];
    }
    // ...and interpolate them.
    for (int x = 0; x < full_length_; ++x) {
        const std::vector<Weight>& row = up_[static_cast<size_t>(x)];
        // The first weight always exists. A second appears only between two chroma samples.
        const double nearest = scratch_[static_cast<size_t>(row[0].index)];
        full[x * full_stride] =
            row.size() == 1 ? nearest
                            : row[0].value * nearest + row[1].value * scratch_[static_cast<size_t>(row[1].index)];
    }
}

// The strides let the same call walk a row (stride 1) or a column (stride width).
void ReferenceChromaResampler::Down(const double* full, ptrdiff_t full_stride, double* sub,
                                    ptrdiff_t sub_stride) const {
    for (int i = 0; i < sub_length_; ++i) {
        double sum = 0.0;
        for (const Weight& w : down_[static_cast<size_t>(i)]) sum += w.value * full[w.index * full_stride];
        sub[i * sub_stride] = sum;
    }
}

namespace {

// Rounds halves upward, so 2.5 gives 3 and -2.5 gives -2, then clamps to the int16_t range.
int16_t ToSample(double value) {
    const double rounded = std::floor(value + 0.5);
    return static_cast<int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

// Rounds halves upward and clamps to 0..max, for example 0..1023 for 10-bit codes.
uint16_t ToCode(double value, double max) {
    return static_cast<uint16_t>(std::clamp(std::floor(value + 0.5), 0.0, max));
}

// Where the first chroma sample of a line sits among the 1 << log2_factor
// full-grid samples it covers: with the first of them, midway, or with the
// last. Unspecified siting is taken as MPEG-2's (left).
double ChromaPlace(AVChromaLocation siting, bool vertical, int log2_factor) {
    // across is the horizontal place and down the vertical one.
    enum Place { kFirst, kMiddle, kLast };
    struct Siting {
        AVChromaLocation siting;
        Place across;
        Place down;
    };
    static constexpr Siting kSitings[] = {
        {AVCHROMA_LOC_UNSPECIFIED, kFirst, kMiddle}, {AVCHROMA_LOC_LEFT, kFirst, kMiddle},
        {AVCHROMA_LOC_CENTER, kMiddle, kMiddle},     {AVCHROMA_LOC_TOPLEFT, kFirst, kFirst},
        {AVCHROMA_LOC_TOP, kMiddle, kFirst},         {AVCHROMA_LOC_BOTTOMLEFT, kFirst, kLast},
        {AVCHROMA_LOC_BOTTOM, kMiddle, kLast},
    };
    // With log2_factor 1, covered is 2 and a middle place is 0.5; with 2, it is 1.5.
    const int covered = 1 << log2_factor;
    for (const Siting& row : kSitings) {
        if (row.siting != siting) continue;
        switch (vertical ? row.down : row.across) {
            case kFirst: return 0.0;
            case kMiddle: return (covered - 1) / 2.0;
            case kLast: return covered - 1;
        }
    }
    // Sitings outside the table are refused.
    throw std::invalid_argument("unknown chroma siting");
}

std::string NameOf(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : "unknown";
}

}  // namespace

// Samples travel as 16-bit codes in line_, hence the limit on depth. Palette, hardware, Bayer,
// float, bitstream and XYZ layouts are refused.
bool ReferenceColourConverter::IsDirectFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr) return false;
    if (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT |
                       AV_PIX_FMT_FLAG_BITSTREAM))
        return false;
    if (std::strncmp(desc->name, "xyz", 3) == 0) return false;
    if (desc->nb_components < 1) return false;
    for (int c = 0; c < desc->nb_components; ++c)
        if (desc->comp[c].depth > 16) return false;
    return true;
}

ReferenceColourConverter::ReferenceColourConverter(const ColourTraits& traits, int width, int height)
    : traits_(traits),
      desc_(av_pix_fmt_desc_get(traits.format)),
      width_(width),
      height_(height),
      weights_(WeightsOf(traits.matrix)) {
    // The format is checked after member initialisation, but nothing reads desc_ before this
    // point.
    if (!IsDirectFormat(traits.format))
        throw std::runtime_error("pixel format " + NameOf(traits.format) + " is not supported");
    // Formats of at most two components (grey, or grey with alpha) carry no chroma.
    if (desc_->flags & AV_PIX_FMT_FLAG_RGB)
        family_ = Family::Rgb;
    else if (desc_->nb_components <= 2)
        family_ = Family::Grey;
    else
        family_ = Family::Yuv;
    // RGB codes always span the whole range, whatever the traits say.
    if (family_ == Family::Rgb) traits_.full_range = true;

    // Only YUV has subsampled chroma. A log2 of zero leaves that axis without a resampler.
    const int log2_w = family_ == Family::Yuv ? desc_->log2_chroma_w : 0;
    const int log2_h = family_ == Family::Yuv ? desc_->log2_chroma_h : 0;
    chroma_width_ = AV_CEIL_RSHIFT(width, log2_w);
    chroma_height_ = AV_CEIL_RSHIFT(height, log2_h);
    if (log2_w > 0)
        horizontal_ =
            std::make_unique<ReferenceChromaResampler>(width, log2_w, ChromaPlace(traits_.siting, false, log2_w));
    if (log2_h > 0)
        vertical_ =
            std::make_unique<ReferenceChromaResampler>(height, log2_h, ChromaPlace(traits_.siting, true, log2_h));

    // For example, depth 10 gives code_max_ = 1023. Components the format lacks get 0.
    for (int c = 0; c < 4; ++c)
        code_max_[c] = c < desc_->nb_components ? std::ldexp(1.0, desc_->comp[c].depth) - 1.0 : 0.0;
    for (int c = 0; c < 3; ++c) {
        // Grey formats reuse their last component's depth for the missing chroma.
        const int depth = desc_->comp[std::min(c, desc_->nb_components - 1)].depth;
        const bool chroma = c > 0 && family_ == Family::Yuv;
        if (family_ == Family::Rgb) {
            // Normalised 0..1 here; the matrix maps to host units.
            code_offset_[c] = 0.0;
            code_scale_[c] = code_max_[c];
        } else if (traits_.full_range) {
            // Full range: 8-bit chroma sits around 128, and Y code 255 maps to (255 - 0) / (255 /
            // 4096) = 4096.
            code_offset_[c] = chroma ? std::ldexp(1.0, depth - 1) : 0.0;
            code_scale_[c] = code_max_[0] / 4096.0;
        } else {
            // Limited range: black 16, white 235, chroma 16..240 around 128,
            // scaled up for deeper samples.
            const double unit = std::ldexp(1.0, depth - 8);
            code_offset_[c] = (chroma ? 128.0 : 16.0) * unit;
            code_scale_[c] = (chroma ? 224.0 : 219.0) * unit / 4096.0;
        }
    }
    line_.resize(static_cast<size_t>(width));
    // Chroma staging buffers exist only when some axis is subsampled.
    if (horizontal_ || vertical_) {
        for (int k = 0; k < 2; ++k) {
            chroma_sub_[k].resize(static_cast<size_t>(chroma_width_) * static_cast<size_t>(chroma_height_));
            chroma_wide_[k].resize(static_cast<size_t>(width) * static_cast<size_t>(chroma_height_));
            chroma_full_[k].resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        }
    }
}

// Element size 2 matches line_'s uint16_t. Up to length samples of the component on row y are
// read.
void ReferenceColourConverter::ReadLine(const AVFrame& frame, int component, int y, int length) {
    const uint8_t* data[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
    av_read_image_line2(line_.data(), data, frame.linesize, desc_, 0, y, component, length, 0, 2);
}

void ReferenceColourConverter::WriteLine(AVFrame& frame, int component, int y, int length) {
    av_write_image_line2(line_.data(), frame.data, frame.linesize, desc_, 0, y, component, length, 2);
}

void ReferenceColourConverter::ToHost(const AVFrame& frame, YcImage& image) {
    // A converter is bound to the size and format it was built for.
    if (frame.width != width_ || frame.height != height_ || frame.format != traits_.format)
        throw std::runtime_error("picture changes size or format from " + std::to_string(width_) + "x" +
                                 std::to_string(height_) + " " + NameOf(traits_.format) + " to " +
                                 std::to_string(frame.width) + "x" + std::to_string(frame.height) + " " +
                                 NameOf(static_cast<AVPixelFormat>(frame.format)));
    // An image of another size is replaced by one whose pitch equals the width.
    if (image.width() != width_ || image.height() != height_) image = YcImage(width_, height_, width_);
    const size_t w = static_cast<size_t>(width_);

    if (family_ == Family::Rgb) {
        std::vector<double> rgb[3];
        for (auto& plane : rgb) plane.resize(w);
        const double kr = weights_.red, kb = weights_.blue, kg = 1.0 - kr - kb;
        for (int y = 0; y < height_; ++y) {
            for (int c = 0; c < 3; ++c) {
                ReadLine(frame, c, y, width_);
                for (size_t x = 0; x < w; ++x) rgb[c][x] = line_[x] / code_max_[c];
            }
            PixelYC* row = image.row(y);
            for (size_t x = 0; x < w; ++x) {
                const double luma = kr * rgb[0][x] + kg * rgb[1][x] + kb * rgb[2][x];
                // White (1, 1, 1) gives y 4096 with cb and cr 0. Pure blue gives cb = (1 - kb) /
                // (2(1 - kb)) * 4096 = 2048.
                row[x].y = ToSample(luma * 4096.0);
                row[x].cb = ToSample((rgb[2][x] - luma) / (2.0 * (1.0 - kb)) * 4096.0);
                row[x].cr = ToSample((rgb[0][x] - luma) / (2.0 * (1.0 - kr)) * 4096.0);
            }
        }
        return;
    }

    for (int y = 0; y < height_; ++y) {
        ReadLine(frame, 0, y, width_);
        PixelYC* row = image.row(y);
        for (size_t x = 0; x < w; ++x) row[x].y = ToSample((line_[x] - code_offset_[0]) / code_scale_[0]);
        // Grey pictures get zero chroma.
        if (family_ == Family::Grey)
            for (size_t x = 0; x < w; ++x) row[x].cb = row[x].cr = 0;
    }
    if (family_ == Family::Grey) return;

    // Chroma at full resolution maps code by code, like luma.
    if (!horizontal_ && !vertical_) {
        for (int y = 0; y < height_; ++y) {
            PixelYC* row = image.row(y);
            ReadLine(frame, 1, y, width_);
            for (size_t x = 0; x < w; ++x) row[x].cb = ToSample((line_[x] - code_offset_[1]) / code_scale_[1]);
            ReadLine(frame, 2, y, width_);
            for (size_t x = 0; x < w; ++x) row[x].cr = ToSample((line_[x] - code_offset_[2]) / code_scale_[2]);
        }
        return;
    }

    // Subsampled chroma is scaled on its own grid, up-sampled across into wide (full width, chroma
    // height), then up-sampled down each column into full.
    const ptrdiff_t cw = chroma_width_;
    for (int k = 0; k < 2; ++k) {
        double* sub = chroma_sub_[k].data();
        for (int y = 0; y < chroma_height_; ++y) {
            ReadLine(frame, k + 1, y, chroma_width_);
            for (ptrdiff_t x = 0; x < cw; ++x)
                sub[y * cw + x] = (line_[static_cast<size_t>(x)] - code_offset_[k + 1]) / code_scale_[k + 1];
        }
        double* wide = chroma_wide_[k].data();
        for (ptrdiff_t y = 0; y < chroma_height_; ++y) {
            if (horizontal_)
                horizontal_->Up(sub + y * cw, 1, wide + y * width_, 1);
            else
                std::copy(sub + y * cw, sub + (y + 1) * cw, wide + y * width_);
        }
        double* full = chroma_full_[k].data();
        if (vertical_) {
            // Stride width_ walks one column of wide and full.
            for (ptrdiff_t x = 0; x < width_; ++x) vertical_->Up(wide + x, width_, full + x, width_);
        } else {
            std::copy(wide, wide + static_cast<ptrdiff_t>(w) * height_, full);
        }
    }
    // Rounding happens only once, after both resamplings.
    for (int y = 0; y < height_; ++y) {
        PixelYC* row = image.row(y);
        const double* cb = chroma_full_[0].data() + static_cast<size_t>(y) * w;
        const double* cr = chroma_full_[1].data() + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            row[x].cb = ToSample(cb[x]);
            row[x].cr = ToSample(cr[x]);
        }
    }
}

void ReferenceColourConverter::FromHost(const YcImage& image, AVFrame& frame) {
    if (image.width() != width_ || image.height() != height_)
        throw std::runtime_error("picture size changes from " + std::to_string(width_) + "x" + std::to_string(height_) +
                                 " to " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
    // Bit-packed formats are written by OR-ing into the line.
    for (int plane = 0; plane < 4 && frame.data[plane]; ++plane) {
        const int rows = plane == 0 || plane == 3 ? height_ : chroma_height_;
        std::memset(frame.data[plane], 0, static_cast<size_t>(frame.linesize[plane]) * static_cast<size_t>(rows));
    }
    const size_t w = static_cast<size_t>(width_);
    const bool alpha = desc_->flags & AV_PIX_FMT_FLAG_ALPHA;

    if (family_ == Family::Rgb) {
        const double kr = weights_.red, kb = weights_.blue, kg = 1.0 - kr - kb;
        std::vector<uint16_t> codes[3];
        for (auto& c : codes) c.resize(w);
        for (int y = 0; y < height_; ++y) {
            const PixelYC* row = image.row(y);
            for (size_t x = 0; x < w; ++x) {
                const double luma = row[x].y / 4096.0;
                const double cb = row[x].cb / 4096.0;
                const double cr = row[x].cr / 4096.0;
                // Inverse of ToHost's matrix. y 4096 with zero chroma gives r = b = 1 and g = (1 -
                // kr - kb) / kg = 1, so every code is at its maximum.
                const double r = luma + 2.0 * (1.0 - kr) * cr;
                const double b = luma + 2.0 * (1.0 - kb) * cb;
                const double g = (luma - kr * r - kb * b) / kg;
                codes[0][x] = ToCode(r * code_max_[0], code_max_[0]);
                codes[1][x] = ToCode(g * code_max_[1], code_max_[1]);
                codes[2][x] = ToCode(b * code_max_[2], code_max_[2]);
            }
            for (int c = 0; c < 3; ++c) {
                std::copy(codes[c].begin(), codes[c].end(), line_.begin());
                WriteLine(frame, c, y, width_);
            }
            if (alpha) {
                // Alpha is written fully opaque.
                std::fill(line_.begin(), line_.end(), static_cast<uint16_t>(code_max_[3]));
                WriteLine(frame, 3, y, width_);
            }
        }
        return;
    }

    for (int y = 0; y < height_; ++y) {
        const PixelYC* row = image.row(y);
        // 8-bit limited range: y 4096 gives 16 + 4096 * 219 / 4096 = 235.
        for (size_t x = 0; x < w; ++x) line_[x] = ToCode(code_offset_[0] + row[x].y * code_scale_[0], code_max_[0]);
        WriteLine(frame, 0, y, width_);
        if (alpha) {
            // In grey and YUV formats, alpha is the last component.
            std::fill(line_.begin(), line_.end(), static_cast<uint16_t>(code_max_[desc_->nb_components - 1]));
            WriteLine(frame, desc_->nb_components - 1, y, width_);
        }
    }
    if (family_ == Family::Grey) return;

    if (!horizontal_ && !vertical_) {
        for (int y = 0; y < height_; ++y) {
            const PixelYC* row = image.row(y);
            for (size_t x = 0; x < w; ++x)
                line_[x] = ToCode(code_offset_[1] + row[x].cb * code_scale_[1], code_max_[1]);
            WriteLine(frame, 1, y, width_);
            for (size_t x = 0; x < w; ++x)
                line_[x] = ToCode(code_offset_[2] + row[x].cr * code_scale_[2], code_max_[2]);
            WriteLine(frame, 2, y, width_);
        }
        return;
    }

    const ptrdiff_t cw = chroma_width_;
    // Reverses ToHost's path: full down each column into wide, then across each row into sub, then
    // into codes.
    for (int k = 0; k < 2; ++k) {
        double* full = chroma_full_[k].data();
        for (int y = 0; y < height_; ++y) {
            const PixelYC* row = image.row(y);
            for (size_t x = 0; x < w; ++x) full[static_cast<size_t>(y) * w + x] = k == 0 ? row[x].cb : row[x].cr;
        }
        double* wide = chroma_wide_[k].data();
        if (vertical_) {
            for (ptrdiff_t x = 0; x < width_; ++x) vertical_->Down(full + x, width_, wide + x, width_);
        } else {
            std::copy(full, full + static_cast<ptrdiff_t>(w) * height_, wide);
        }
        double* sub = chroma_sub_[k].data();
        for (ptrdiff_t y = 0; y < chroma_height_; ++y) {
            if (horizontal_)
                horizontal_->Down(wide + y * width_, 1, sub + y * cw, 1);
            else
                std::copy(wide + y * width_, wide + (y + 1) * width_, sub + y * cw);
        }
        for (ptrdiff_t y = 0; y < chroma_height_; ++y) {
            for (ptrdiff_t x = 0; x < cw; ++x)
                line_[static_cast<size_t>(x)] =
                    ToCode(code_offset_[k + 1] + sub[y * cw + x] * code_scale_[k + 1], code_max_[k + 1]);
            // Chroma rows are written at chroma resolution.
            WriteLine(frame, k + 1, static_cast<int>(y), chroma_width_);
        }
    }
}

}  // namespace yc
