/*
 * Converts pictures between FFmpeg frames in plain integer pixel formats and the host's YcImage of
 * int16_t Y/Cb/Cr triples, with optional 16-bit alpha, in both directions. ToHost and FromHost
 * check sizes, build their lookup tables once through PrepareToHost or PrepareFromHost, and pack
 * their arguments into a Job. Run hands the Job to the thread pool, or runs it inline as band 0 of
 * 1; each band takes its rows from Span and its working space from scratch_[index]. Samples move
 * through ReadRow and WriteRow, and codes map to host values through the tables and the rows_
 * kernels. Subsampled chroma goes through the ChromaResampler pre-filter and interpolation on the
 * way in, and through tent down-sampling on the way out.
 */
#include "tools/media/conversion/colour_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/thread_pool.h"

namespace yc {

namespace {

// Field treats a row of PixelYC as a flat int16_t array with a step of 3, which needs the struct
// to have no padding.
static_assert(sizeof(PixelYC) == 3 * sizeof(int16_t), "PixelYC rows are read as int16_t triples");

// Chroma lines run through the horizontal pre-filter side by side, so that
// the solve's chain of divisions per line overlaps with the others: with
// sixteen, the divider has work on every cycle instead of waiting for the
// previous position's quotients.
constexpr int kLanes = 16;
// Columns per strip of the vertical pass: the strip's chroma stays in cache
// from the horizontal interpolation through the solve to the vertical one.
constexpr int kStrip = 32;
// The most taps any chroma sample may have: the constructor rejects resamplers with more, and
// ChromaFromHost sizes its stack arrays by it.
constexpr int kMaxTaps = kMaxTentTaps;

// Rounds half up through floor(v + 0.5), so 2.5 gives 3 and -2.5 gives -2. It clamps before the
// cast so that out-of-range values saturate rather than overflow int16_t.
int16_t ToSample(double value) {
    const double rounded = std::floor(value + 0.5);
    return static_cast<int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

// Same rounding, clamped to 0..max: with max 1023, 1023.7 rounds to 1024 and is clamped to 1023.
uint16_t ToCode(double value, double max) {
    return static_cast<uint16_t>(std::clamp(std::floor(value + 0.5), 0.0, max));
}

// FFmpeg gives null for a format it does not know, so the error messages fall back to "unknown".
std::string NameOf(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : "unknown";
}

// Band `index` of `count` over n items.
std::pair<int, int> Span(int n, int index, int count) {
    // The products are taken in 64 bits so that n * index cannot overflow. Consecutive bands meet
    // exactly and cover [0, n): for n 10 and count 3 the bands are [0,3), [3,6) and [6,10). When
    // count exceeds n some bands are empty.
    const int64_t total = n;
    return {static_cast<int>(total * index / count), static_cast<int>(total * (index + 1) / count)};
}

// Component k's field (0 Y, 1 Cb, 2 Cr) of a row of PixelYC, as int16_t at a
// step of 3.
int16_t* Field(PixelYC* row, int k) { return reinterpret_cast<int16_t*>(row) + k; }
// Successive pixels are three int16_t apart, so callers index the result with 3 * x.
const int16_t* Field(const PixelYC* row, int k) { return reinterpret_cast<const int16_t*>(row) + k; }

}  // namespace

// Holds one conversion's arguments, shared read-only by every band. `band` selects the member that
// does a band's work; ToHost fills source, image_out and alpha_out, and FromHost fills image_in,
// target and alpha_in.
struct ColourConverter::Job {
    void (ColourConverter::*band)(const Job&, int, int) = nullptr;
    const AVFrame* source = nullptr;
    YcImage* image_out = nullptr;
    std::vector<uint16_t>* alpha_out = nullptr;
    const YcImage* image_in = nullptr;
    AVFrame* target = nullptr;
    const std::vector<uint16_t>* alpha_in = nullptr;
};

// Accepts only formats with at least one component and every component 16 bits deep or less, since
// samples are held as uint16_t codes. It rejects unknown, palette, hardware, Bayer, float and
// bitstream formats by flag, and XYZ formats by name.
bool ColourConverter::IsDirectFormat(AVPixelFormat format) {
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

// All checks come before any allocation, so an unsupported format, an empty picture or a thread
// count below 1 throws without doing any work.
ColourConverter::ColourConverter(const ColourTraits& traits, int width, int height, int threads)
    : traits_(traits),
      desc_(av_pix_fmt_desc_get(traits.format)),
      width_(width),
      height_(height),
      rows_(FastestConversionRows()) {
    if (!IsDirectFormat(traits.format))
        throw std::runtime_error("pixel format " + NameOf(traits.format) + " is not supported");
    if (width < 1 || height < 1) throw std::invalid_argument("picture of no pixels");
    if (threads < 1) throw std::invalid_argument("thread count must be at least 1");
    // RGB is chosen by flag. Otherwise one or two components (grey, or grey with alpha) make Grey,
    // and anything else is YCbCr.
    if (desc_->flags & AV_PIX_FMT_FLAG_RGB)
        family_ = Family::Rgb;
    else if (desc_->nb_components <= 2)
        family_ = Family::Grey;
    else
        family_ = Family::Yuv;
    // RGB samples are always taken at their full code range.
    if (family_ == Family::Rgb) traits_.full_range = true;
    // When the format has alpha, it is the last component.
    if (desc_->flags & AV_PIX_FMT_FLAG_ALPHA) alpha_component_ = desc_->nb_components - 1;

    // Only YCbCr is treated as subsampled. Grey and RGB use a chroma grid equal to the picture.
    const int log2_w = family_ == Family::Yuv ? desc_->log2_chroma_w : 0;
    const int log2_h = family_ == Family::Yuv ? desc_->log2_chroma_h : 0;
    // Rounds up, so a width of 1921 with log2 1 gives 961 chroma columns.
    chroma_width_ = AV_CEIL_RSHIFT(width, log2_w);
    chroma_height_ = AV_CEIL_RSHIFT(height, log2_h);
    // A resampler exists only along a subsampled axis. Later code tests these pointers for null to
    // choose its path.
    if (log2_w > 0)
        horizontal_ = std::make_unique<ChromaResampler>(width, log2_w, ChromaOffset(traits_.siting, false, log2_w));
    if (log2_h > 0)
        vertical_ = std::make_unique<ChromaResampler>(height, log2_h, ChromaOffset(traits_.siting, true, log2_h));
    for (const ChromaResampler* resampler : {horizontal_.get(), vertical_.get()}) {
        if (resampler == nullptr) continue;
        // A chroma sample's taps run from tap_starts[i] to tap_starts[i + 1].
        for (int i = 0; i < resampler->sub_length(); ++i)
            if (resampler->tap_starts()[i + 1] - resampler->tap_starts()[i] > kMaxTaps)
                throw std::runtime_error("chroma subsampling of " + NameOf(traits.format) + " is too coarse");
    }

    // Largest code per component, for example 1023 at depth 10, and 0 for components the format
    // lacks.
    for (int c = 0; c < 4; ++c)
        code_max_[c] = c < desc_->nb_components ? std::ldexp(1.0, desc_->comp[c].depth) - 1.0 : 0.0;
    for (int c = 0; c < 3; ++c) {
        // The depth of component c, or of the last component when the format has fewer; Grey only
        // uses c == 0.
        const int depth = desc_->comp[std::min(c, desc_->nb_components - 1)].depth;
        const bool chroma = c > 0 && family_ == Family::Yuv;
        if (family_ == Family::Rgb) {
            // Normalised 0..1 here; the matrix maps to host units.
            code_offset_[c] = 0.0;
            // A scale equal to code_max maps codes to 0..1, matching value_of_code_ for RGB.
            code_scale_[c] = code_max_[c];
        } else if (traits_.full_range) {
            // Full-range chroma is centred at half the code range, 128 at depth 8. The scale comes
            // from luma's code_max for every component, so host 4096 reaches 255 at depth 8.
            code_offset_[c] = chroma ? std::ldexp(1.0, depth - 1) : 0.0;
            code_scale_[c] = code_max_[0] / 4096.0;
        } else {
            // Limited range: black 16, white 235, chroma 16..240 around 128,
            // scaled up for deeper samples.
            const double unit = std::ldexp(1.0, depth - 8);
            // At depth 10 the unit is 4: luma offset 64 and scale 876/4096, so host 4096 gives
            // code 940; chroma is centred on 512.
            code_offset_[c] = (chroma ? 128.0 : 16.0) * unit;
            code_scale_[c] = (chroma ? 224.0 : 219.0) * unit / 4096.0;
        }
    }
    matrix_ = RgbMatrixOf(traits_.matrix);

    // How to reach each component: whole bytes, or little-endian 16-bit
    // words of its own, directly; anything else (big-endian, bit fields
    // sharing bytes, 32-bit words) through FFmpeg's line functions.
    for (int c = 0; c < desc_->nb_components; ++c) {
        const AVComponentDescriptor& comp = desc_->comp[c];
        Component& k = components_[c];
        k.plane = comp.plane;
        k.step = comp.step;
        k.offset = comp.offset;
        k.shift = comp.shift;
        // Keeps the low `depth` bits, used to strip neighbouring bits from a 16-bit read.
        k.mask = (1u << comp.depth) - 1u;
        // Direct access only when both the format and the host are little-endian; every other
        // component stays kGeneric.
        const bool little_endian = !(desc_->flags & AV_PIX_FMT_FLAG_BE) && std::endian::native == std::endian::little;
        if (!little_endian) continue;
        // A component ending inside the second byte of a word takes kWord: 10 bits at shift 6 ends
        // at bit 16.
        if (comp.shift == 0 && comp.depth == 8)
            k.access = Component::kByte;
        else if (comp.shift + comp.depth > 8 && comp.shift + comp.depth <= 16 && comp.step >= 2)
            k.access = Component::kWord;
    }
    // kGeneric is counted as two bytes, like kWord.
    auto bytes = [&](int c) { return components_[c].access == Component::kByte ? 1 : 2; };
    // Components of one plane whose byte ranges overlap go through FFmpeg. Writing one whole byte
    // or word would otherwise overwrite the other's bits.
    for (int c = 0; c < desc_->nb_components; ++c) {
        for (int other = 0; other < desc_->nb_components; ++other) {
            if (other == c || components_[other].plane != components_[c].plane) continue;
            const int a = components_[c].offset, b = components_[other].offset;
            if (a < b + bytes(other) && b < a + bytes(c)) components_[c].access = Component::kGeneric;
        }
    }

    // For each plane, the number of leading row bytes that WriteRow fills completely, so that
    // ClearRows can skip them.
    for (int plane = 0; plane < 4; ++plane) {
        // Covered when the plane's components share one step and their bytes
        // fill it without gaps.
        int step = 0, length = 0, covered = 0;
        bool direct = true;
        for (int c = 0; c < desc_->nb_components; ++c) {
            const Component& k = components_[c];
            if (k.plane != plane) continue;
            // A plane qualifies only if none of its components is kGeneric and all share one step.
            direct = direct && k.access != Component::kGeneric && (step == 0 || step == k.step);
            step = k.step;
            // Luma, alpha and RGB rows span the width; Cb and Cr rows span the chroma width.
            length = family_ == Family::Yuv && (c == 1 || c == 2) ? chroma_width_ : width_;
            covered += bytes(c);
        }
        // RGB24 has three one-byte components with step 3, so 3 * width bytes. A yuv420p chroma
        // plane, one byte at step 1, gives chroma_width_ bytes.
        if (direct && step > 0 && covered == step) written_row_bytes_[plane] = step * length;
    }

    const bool subsampled = horizontal_ || vertical_;
    const size_t w = static_cast<size_t>(width);
    // What only ToHost works in waits for its first call (PrepareToHost).
    scratch_.resize(static_cast<size_t>(threads));
    for (Scratch& s : scratch_) {
        for (auto& codes : s.codes) codes.resize(w);
        if (family_ == Family::Rgb)
            for (auto& plane : s.rgb) plane.resize(w);
        if (subsampled) {
            s.lines.resize(2 * kLanes * w);
            s.narrow.resize(static_cast<size_t>(chroma_width_));
        }
    }
    // With a single thread there is no pool, and Run calls the band inline.
    if (threads > 1) pool_ = std::make_unique<ThreadPool>(threads);
}

ColourConverter::~ColourConverter() = default;

// The tables and working space of ToHost, made on its first call.
void ColourConverter::PrepareToHost() {
    // Built once per converter; later calls return at once.
    if (to_host_ready_) return;
    const bool subsampled = horizontal_ || vertical_;
    auto code_count = [&](int c) { return size_t{1} << desc_->comp[c].depth; };
    if (family_ == Family::Rgb) {
        for (int c = 0; c < 3; ++c) {
            value_of_code_[c].resize(code_count(c));
            for (size_t code = 0; code < value_of_code_[c].size(); ++code)
                value_of_code_[c][code] = static_cast<uint16_t>(code) / code_max_[c];
        }
    } else {
        // Luma always uses an int16_t table. Chroma uses one only when it is not subsampled,
        // because subsampled chroma must stay in double until it has been filtered.
        const int direct = family_ == Family::Yuv && !subsampled ? 3 : 1;
        for (int c = 0; c < direct; ++c) {
            host_of_code_[c].resize(code_count(c));
            for (size_t code = 0; code < host_of_code_[c].size(); ++code)
                host_of_code_[c][code] = ToSample((static_cast<uint16_t>(code) - code_offset_[c]) / code_scale_[c]);
        }
        if (family_ == Family::Yuv && subsampled) {
            for (int c = 1; c < 3; ++c) {
                value_of_code_[c].resize(code_count(c));
                for (size_t code = 0; code < value_of_code_[c].size(); ++code)
                    value_of_code_[c][code] = (static_cast<uint16_t>(code) - code_offset_[c]) / code_scale_[c];
            }
        }
    }
    // A whole picture's chroma (33 MB at 4K): only ToHost needs it, so a
    // converter that only writes pictures for the encoder never holds it.
    if (vertical_)
        for (auto& plane : chroma_pre_)
            plane.resize(static_cast<size_t>(chroma_width_) * static_cast<size_t>(chroma_height_));
    // lanes and lane_codes hold kLanes chroma lines each. The strip holds kStrip columns of both
    // chroma planes at full chroma height.
    for (Scratch& s : scratch_) {
        if (horizontal_) {
            s.lanes.resize(kLanes * static_cast<size_t>(chroma_width_));
            s.lane_codes.resize(kLanes * static_cast<size_t>(chroma_width_));
        }
        if (vertical_) s.strip.resize(2 * kStrip * static_cast<size_t>(chroma_height_));
    }
    if (alpha_component_ >= 0) {
        const uint32_t max = static_cast<uint32_t>(code_max_[alpha_component_]);
        alpha_to_host_.resize(size_t{max} + 1);
        for (uint32_t code = 0; code <= max; ++code)
            alpha_to_host_[code] = static_cast<uint16_t>((code * 65535u + max / 2) / max);
    }
    to_host_ready_ = true;
}

// The tables of FromHost, made on its first call.
void ColourConverter::PrepareFromHost() {
    // Built once; later calls return at once.
    if (from_host_ready_) return;
    const bool subsampled = horizontal_ || vertical_;
    if (family_ != Family::Rgb) {
        const int direct = family_ == Family::Yuv && !subsampled ? 3 : 1;
        for (int c = 0; c < direct; ++c) {
            // One entry for every int16_t sample, indexed by sample + 32768, so any host value
            // maps without a range check.
            code_of_host_[c].resize(65536);
            for (int sample = -32768; sample < 32768; ++sample)
                code_of_host_[c][static_cast<size_t>(sample + 32768)] =
                    ToCode(code_offset_[c] + static_cast<int16_t>(sample) * code_scale_[c], code_max_[c]);
        }
    }
    if (alpha_component_ >= 0) {
        const uint32_t max = static_cast<uint32_t>(code_max_[alpha_component_]);
        alpha_from_host_.resize(65536);
        for (uint32_t value = 0; value < 65536; ++value)
            alpha_from_host_[value] = static_cast<uint16_t>((value * max + 32767u) / 65535u);
    }
    from_host_ready_ = true;
}

// Every conversion after this call uses the new kernels.
void ColourConverter::UseRows(const ConversionRows& rows) { rows_ = rows; }

// A static entry point for the pool's callback. It calls whichever member function the Job names
// for band `index` of `count`.
void FRAME_CDECL ColourConverter::RunBand(int index, int count, void* self, void* job) {
    ColourConverter* converter = static_cast<ColourConverter*>(self);
    const Job* j = static_cast<const Job*>(job);
    (converter->*(j->band))(*j, index, count);
}

// Without a pool the whole picture is one band, so Span covers every row and scratch_[0] is used.
void ColourConverter::Run(Job& job) {
    if (pool_)
        pool_->Run(&ColourConverter::RunBand, this, &job);
    else
        RunBand(0, 1, this, &job);
}

// Returns `buffer` holding `length` codes of the component on row y, whatever the access path.
const uint16_t* ColourConverter::ReadRow(const AVFrame& frame, int component, int y, int length,
                                         uint16_t* buffer) const {
    const Component& k = components_[component];
    // Points at the first sample of this component on row y; later samples follow at `step` bytes.
    const uint8_t* p = frame.data[k.plane] + static_cast<ptrdiff_t>(y) * frame.linesize[k.plane] + k.offset;
    const ptrdiff_t step = k.step;
    switch (k.access) {
        case Component::kByte:
            if (step == 1) {
                for (int x = 0; x < length; ++x) buffer[x] = p[x];
            } else {
                for (int x = 0; x < length; ++x) buffer[x] = p[x * step];
            }
            break;
        case Component::kWord: {
            const unsigned shift = static_cast<unsigned>(k.shift), mask = k.mask;
            if (step == 2 && shift == 0) {
                // With contiguous words the row is copied at once, then masked so only the
                // component's bits remain.
                std::memcpy(buffer, p, 2 * static_cast<size_t>(length));
                for (int x = 0; x < length; ++x) buffer[x] = static_cast<uint16_t>(buffer[x] & mask);
                break;
            }
            for (int x = 0; x < length; ++x) {
                uint16_t v;
                // memcpy reads the word whatever its alignment.
                std::memcpy(&v, p + x * step, sizeof v);
                buffer[x] = static_cast<uint16_t>((v >> shift) & mask);
            }
            break;
        }
        case Component::kGeneric: {
            // Copied into an array of pointers to const, the type av_read_image_line2 takes.
            const uint8_t* data[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
            // Reads at x 0 with no palette lookup, into 2-byte elements.
            av_read_image_line2(buffer, data, frame.linesize, desc_, 0, y, component, length, 0, 2);
            break;
        }
    }
    return buffer;
}

// The frame is cleared before it is written (ClearRows), so writing a
// component's own bytes equals FFmpeg's OR-ing into them.
void ColourConverter::WriteRow(AVFrame& frame, int component, int y, int length, const uint16_t* codes) const {
    const Component& k = components_[component];
    uint8_t* p = frame.data[k.plane] + static_cast<ptrdiff_t>(y) * frame.linesize[k.plane] + k.offset;
    const ptrdiff_t step = k.step;
    switch (k.access) {
        case Component::kByte:
            if (step == 1) {
                for (int x = 0; x < length; ++x) p[x] = static_cast<uint8_t>(codes[x]);
            } else {
                for (int x = 0; x < length; ++x) p[x * step] = static_cast<uint8_t>(codes[x]);
            }
            break;
        case Component::kWord: {
            const unsigned shift = static_cast<unsigned>(k.shift);
            if (step == 2 && shift == 0) {
                // Codes come from tables clamped to code_max, so they already fit the component's
                // bits.
                std::memcpy(p, codes, 2 * static_cast<size_t>(length));
                break;
            }
            for (int x = 0; x < length; ++x) {
                // Shifts the code up into its bit position, for example 6 bits for a 10-bit sample
                // stored high in its word.
                const uint16_t v = static_cast<uint16_t>(codes[x] << shift);
                std::memcpy(p + x * step, &v, sizeof v);
            }
            break;
        }
        case Component::kGeneric:
            // FFmpeg's writer sets bits in what is already there. Such planes have no written
            // bytes, so ClearRows zeroes their rows entirely first.
            av_write_image_line2(codes, frame.data, frame.linesize, desc_, 0, y, component, length, 2);
            break;
    }
}

// Clears what FromHost will not write of each row: the padding, and for
// layouts it does not fill byte by byte, the whole row.
// Planes 0 and 3 have the picture's rows, planes 1 and 2 the chroma rows.
// Formats that keep chroma beside luma in one plane have no vertical
// subsampling, so both ranges are then the same rows.
void ColourConverter::ClearRows(AVFrame& frame, int first, int end, int chroma_first, int chroma_end) const {
    // Stops at the first plane the frame does not have.
    for (int plane = 0; plane < 4 && frame.data[plane]; ++plane) {
        const bool full = plane == 0 || plane == 3;
        const int from = full ? first : chroma_first, to = full ? end : chroma_end;
        // For yuv420p at width 1920 with linesize 1984, plane 0 has 1920 bytes written and clears
        // 64 per row.
        const int written = std::min(written_row_bytes_[plane], frame.linesize[plane]);
        if (written == frame.linesize[plane]) continue;
        for (int y = from; y < to; ++y)
            std::memset(frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane] + written, 0,
                        static_cast<size_t>(frame.linesize[plane] - written));
    }
}

void ColourConverter::ToHost(const AVFrame& frame, YcImage& image, std::vector<uint16_t>* alpha) {
    // A frame must keep the converter's size and format. The tables and resamplers are built for
    // them, so a change throws.
    if (frame.width != width_ || frame.height != height_ || frame.format != traits_.format)
        throw std::runtime_error("picture changes size or format from " + std::to_string(width_) + "x" +
                                 std::to_string(height_) + " " + NameOf(traits_.format) + " to " +
                                 std::to_string(frame.width) + "x" + std::to_string(frame.height) + " " +
                                 NameOf(static_cast<AVPixelFormat>(frame.format)));
    // The image is made anew only when its size differs, so an existing pitch is kept.
    if (image.width() != width_ || image.height() != height_) image = YcImage(width_, height_, width_);
    if (alpha) alpha->resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    PrepareToHost();
    Job job;
    job.band = &ColourConverter::ToHostRows;
    job.source = &frame;
    job.image_out = &image;
    job.alpha_out = alpha;
    // First pass: the rows of every component, plus the horizontal stage of subsampled chroma.
    Run(job);
    // The column pass reads chroma_pre_ rows filled by every band of the first pass, so it is a
    // separate Run after the first.
    if (family_ == Family::Yuv && vertical_) {
        job.band = &ColourConverter::ToHostColumns;
        Run(job);
    }
}

void ColourConverter::ToHostRows(const Job& job, int index, int count) {
    Scratch& s = scratch_[static_cast<size_t>(index)];
    const AVFrame& frame = *job.source;
    YcImage& image = *job.image_out;
    const auto [first, end] = Span(height_, index, count);
    const int w = width_;

    for (int y = first; y < end; ++y) {
        PixelYC* row = image.row(y);
        if (family_ == Family::Rgb) {
            for (int c = 0; c < 3; ++c) {
                const uint16_t* codes = ReadRow(frame, c, y, w, s.codes[c].data());
                const double* values = value_of_code_[c].data();
                double* out = s.rgb[c].data();
                for (int x = 0; x < w; ++x) out[x] = values[codes[x]];
            }
            // The kernel applies the matrix to the 0..1 values and writes whole PixelYC rows.
            rows_.rgb_to_host(s.rgb[0].data(), s.rgb[1].data(), s.rgb[2].data(), matrix_, row, w);
        } else {
            const uint16_t* codes = ReadRow(frame, 0, y, w, s.codes[0].data());
            const int16_t* luma = host_of_code_[0].data();
            for (int x = 0; x < w; ++x) row[x].y = luma[codes[x]];
            if (family_ == Family::Grey) {
                // Grey has no chroma; Cb and Cr are set to 0.
                for (int x = 0; x < w; ++x) row[x].cb = row[x].cr = 0;
            } else if (!horizontal_ && !vertical_) {
                for (int k = 1; k < 3; ++k) {
                    const uint16_t* chroma = ReadRow(frame, k, y, w, s.codes[k].data());
                    const int16_t* to_host = host_of_code_[k].data();
                    int16_t* out = Field(row, k);
                    // Chroma at full resolution maps straight through its table into the Cb or Cr
                    // field.
                    for (int x = 0; x < w; ++x) out[3 * x] = to_host[chroma[x]];
                }
            }
        }
        if (job.alpha_out) {
            uint16_t* out = job.alpha_out->data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            if (alpha_component_ >= 0) {
                // The luma code line is reused here, since luma has already been stored.
                const uint16_t* codes = ReadRow(frame, alpha_component_, y, w, s.codes[0].data());
                for (int x = 0; x < w; ++x) out[x] = alpha_to_host_[codes[x]];
            } else {
                // Without an alpha component every pixel is opaque.
                std::fill(out, out + w, uint16_t{65535});
            }
        }
    }
    if (family_ == Family::Yuv && (horizontal_ || vertical_)) {
        // Whole groups of lines per band, so that the pre-filtered chroma
        // is laid out the same whatever the thread count.
        const auto [first_group, end_group] = Span((chroma_height_ + kLanes - 1) / kLanes, index, count);
        ChromaToHost(job, s, first_group * kLanes, std::min(chroma_height_, end_group * kLanes));
    }
}

// Reads chroma rows [first, end) (first a multiple of kLanes) and runs the
// horizontal pre-filter on them; without vertical subsampling it also
// interpolates and stores them, else it leaves them in chroma_pre_ for the
// vertical pass.
void ColourConverter::ChromaToHost(const Job& job, Scratch& s, int first, int end) {
    const AVFrame& frame = *job.source;
    const size_t w = static_cast<size_t>(width_);
    const size_t cw = static_cast<size_t>(chroma_width_);
    for (int group = first; group < end; group += kLanes) {
        // Every group has kLanes lines except possibly the last.
        const int lanes = std::min(kLanes, end - group);
        double* out[2];
        for (int k = 0; k < 2; ++k) {
            const double* values = value_of_code_[k + 1].data();
            out[k] = s.lines.data() + static_cast<size_t>(k) * kLanes * w;
            if (horizontal_) {
                double* lane_data =
                    vertical_ ? chroma_pre_[k].data() + static_cast<size_t>(group) * cw : s.lanes.data();
                const uint16_t* codes[kLanes];
                for (int r = 0; r < lanes; ++r)
                    codes[r] = ReadRow(frame, k + 1, group + r, chroma_width_,
                                       s.lane_codes.data() + static_cast<size_t>(r) * cw);
                // Turns each line's codes into host values and lays the lines out side by side for
                // the solve.
                rows_.lanes_of_codes(codes, values, lanes, chroma_width_, lane_data);
                const ChromaResampler& h = *horizontal_;
                // The horizontal pre-filter runs in place over the lines of the group, with a
                // stride of `lanes` between positions.
                rows_.solve(lane_data, lanes, lanes, chroma_width_, h.lower(), h.pivot(), h.upper_prime());
                if (!vertical_)
                    rows_.interpolate_lanes(lane_data, lanes, width_, h.left(), h.left_weight(), h.right_weight(),
                                            out[k], width_);
            } else {
                // Without horizontal subsampling each line is stored plainly, one after another,
                // for the vertical pass.
                for (int r = 0; r < lanes; ++r) {
                    const uint16_t* codes = ReadRow(frame, k + 1, group + r, chroma_width_, s.codes[0].data());
                    double* line = chroma_pre_[k].data() + static_cast<size_t>(group + r) * cw;
                    for (size_t x = 0; x < cw; ++x) line[x] = values[codes[x]];
                }
            }
        }
        if (!vertical_) {
            for (int r = 0; r < lanes; ++r) {
                const double* line[2] = {out[0] + static_cast<size_t>(r) * w, out[1] + static_cast<size_t>(r) * w};
                // Weights 1 and 0 store each full-width line as it is, with no vertical blending.
                rows_.chroma_to_host(line, line, 1.0, 0.0, job.image_out->row(group + r), width_);
            }
        }
    }
}

// The vertical pass over columns [first, end), a strip at a time: the
// horizontal interpolation of the strip's columns from the pre-filtered
// chroma rows, the vertical pre-filter down the strip, and the vertical
// interpolation onto the picture's rows.
void ColourConverter::ToHostColumns(const Job& job, int index, int count) {
    Scratch& s = scratch_[static_cast<size_t>(index)];
    const ChromaResampler& v = *vertical_;
    // Bands are cut at multiples of 8 columns.
    const int blocks = (width_ + 7) / 8;
    const auto [first_block, end_block] = Span(blocks, index, count);
    const int first = first_block * 8, end = std::min(width_, end_block * 8);
    const size_t cw = static_cast<size_t>(chroma_width_), ch = static_cast<size_t>(chroma_height_);
    for (int strip = first; strip < end; strip += kStrip) {
        const int n = std::min(kStrip, end - strip);
        const ptrdiff_t stride = n;
        double* base[2];
        for (int k = 0; k < 2; ++k) {
            // Each plane's strip holds chroma_height rows of n doubles.
            base[k] = s.strip.data() + static_cast<size_t>(k) * ch * kStrip;
            const double* pre = chroma_pre_[k].data();
            if (horizontal_) {
                const ChromaResampler& h = *horizontal_;
                for (size_t group = 0; group < ch; group += kLanes) {
                    const int lanes = static_cast<int>(std::min<size_t>(kLanes, ch - group));
                    // Interpolates only the strip's n columns, offsetting the tables by `strip`,
                    // from each group of interleaved pre-filtered lines.
                    rows_.interpolate_lanes(pre + group * cw, lanes, n, h.left() + strip, h.left_weight() + strip,
                                            h.right_weight() + strip, base[k] + group * static_cast<size_t>(n), stride);
                }
            } else {
                // Without horizontal subsampling the strip's columns are copied row by row.
                for (size_t i = 0; i < ch; ++i)
                    std::memcpy(base[k] + i * static_cast<size_t>(n), pre + i * cw + static_cast<size_t>(strip),
                                sizeof(double) * static_cast<size_t>(n));
            }
            // The vertical pre-filter runs down the strip: n columns, stride n, over chroma_height
            // positions.
            rows_.solve(base[k], stride, n, chroma_height_, v.lower(), v.pivot(), v.upper_prime());
        }
        for (int y = 0; y < height_; ++y) {
            const ptrdiff_t i = v.left()[y];
            const double* a[2] = {base[0] + i * stride, base[1] + i * stride};
            const double w0 = v.left_weight()[y];
            // A weight of exactly 1 takes chroma row a alone, so the row after it is not touched.
            if (w0 == 1.0) {
                rows_.chroma_to_host(a, a, w0, 0.0, job.image_out->row(y) + strip, n);
            } else {
                const double* b[2] = {a[0] + stride, a[1] + stride};
                rows_.chroma_to_host(a, b, w0, v.right_weight()[y], job.image_out->row(y) + strip, n);
            }
        }
    }
}

void ColourConverter::FromHost(const YcImage& image, AVFrame& frame, const std::vector<uint16_t>* alpha) {
    if (image.width() != width_ || image.height() != height_)
        throw std::runtime_error("picture size changes from " + std::to_string(width_) + "x" + std::to_string(height_) +
                                 " to " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
    // Alpha of the wrong size throws only when the format has alpha; otherwise `alpha` is ignored.
    if (alpha && alpha_component_ >= 0 && alpha->size() != static_cast<size_t>(width_) * static_cast<size_t>(height_))
        throw std::runtime_error("alpha of " + std::to_string(alpha->size()) + " samples for a picture of " +
                                 std::to_string(width_) + "x" + std::to_string(height_));
    PrepareFromHost();
    Job job;
    job.band = &ColourConverter::FromHostRows;
    job.image_in = &image;
    job.target = &frame;
    job.alpha_in = alpha;
    Run(job);
}

void ColourConverter::FromHostRows(const Job& job, int index, int count) {
    Scratch& s = scratch_[static_cast<size_t>(index)];
    AVFrame& frame = *job.target;
    const YcImage& image = *job.image_in;
    const auto [first, end] = Span(height_, index, count);
    // Chroma rows are split with the same band index, so each band clears and writes a disjoint
    // set of chroma rows.
    const auto [chroma_first, chroma_end] = Span(chroma_height_, index, count);
    const int w = width_;
    const bool subsampled = horizontal_ || vertical_;
    // Clearing comes first because FFmpeg's line writers set bits in what is already there.
    ClearRows(frame, first, end, chroma_first, chroma_end);

    for (int y = first; y < end; ++y) {
        const PixelYC* row = image.row(y);
        if (family_ == Family::Rgb) {
            // The kernel applies the matrix and produces codes directly, clamped by code_max_.
            rows_.host_to_rgb(row, matrix_, code_max_, s.codes[0].data(), s.codes[1].data(), s.codes[2].data(), w);
            for (int c = 0; c < 3; ++c) WriteRow(frame, c, y, w, s.codes[c].data());
        } else {
            // Subsampled chroma is not written here but by ChromaFromHost after the loop.
            const int components = family_ == Family::Yuv && !subsampled ? 3 : 1;
            for (int c = 0; c < components; ++c) {
                const int16_t* in = Field(row, c);
                // Offset by 32768 so that a signed host sample indexes the table directly.
                const uint16_t* to_code = code_of_host_[c].data() + 32768;
                uint16_t* codes = s.codes[c].data();
                for (int x = 0; x < w; ++x) codes[x] = to_code[in[3 * x]];
                WriteRow(frame, c, y, w, codes);
            }
        }
        if (alpha_component_ >= 0) {
            uint16_t* codes = s.codes[0].data();
            if (job.alpha_in) {
                const uint16_t* in = job.alpha_in->data() + static_cast<size_t>(y) * static_cast<size_t>(w);
                for (int x = 0; x < w; ++x) codes[x] = alpha_from_host_[in[x]];
            } else {
                // Without alpha input the pixels are fully opaque at the format's largest code.
                std::fill(codes, codes + w, static_cast<uint16_t>(code_max_[alpha_component_]));
            }
            WriteRow(frame, alpha_component_, y, w, codes);
        }
    }
    if (family_ == Family::Yuv && subsampled) ChromaFromHost(job, s, chroma_first, chroma_end);
}

// Down-samples chroma rows [first, end): the vertical tent straight from the
// picture's rows, then the horizontal tent along the line.
void ColourConverter::ChromaFromHost(const Job& job, Scratch& s, int first, int end) {
    const YcImage& image = *job.image_in;
    double* wide = s.lines.data();
    for (int i = first; i < end; ++i) {
        for (int k = 0; k < 2; ++k) {
            if (vertical_) {
                const ChromaResampler& v = *vertical_;
                const int16_t* rows[kMaxTaps];
                double weights[kMaxTaps];
                // Chroma row i's taps over the picture's rows run from tap_starts[i] to
                // tap_starts[i + 1].
                const size_t tap_first = v.tap_starts()[i], taps = v.tap_starts()[i + 1] - tap_first;
                for (size_t t = 0; t < taps; ++t) {
                    rows[t] = Field(image.row(v.taps()[tap_first + t].index), k + 1);
                    weights[t] = v.taps()[tap_first + t].weight;
                }
                // A chroma row with no taps gets a line of zeros.
                if (taps == 0)
                    std::fill(wide, wide + width_, 0.0);
                else
                    rows_.tent_rows(rows, weights, static_cast<int>(taps), 3, wide, width_);
            } else {
                // Without vertical subsampling the chroma row is the picture row, widened to
                // doubles.
                rows_.widen(Field(image.row(i), k + 1), 3, wide, width_);
            }
            const double* sub = wide;
            if (horizontal_) {
                // The horizontal tent takes the full-width line down to chroma_width_ values.
                rows_.tent_line(wide, width_, horizontal_->taps(), horizontal_->tap_starts(), horizontal_->pattern(),
                                chroma_width_, s.narrow.data());
                sub = s.narrow.data();
            }
            uint16_t* codes = s.codes[0].data();
            // Applies the offset and scale, rounds, and clamps to the component's code range.
            rows_.to_codes(sub, code_offset_[k + 1], code_scale_[k + 1], code_max_[k + 1], codes, chroma_width_);
            WriteRow(*job.target, k + 1, i, chroma_width_, codes);
        }
    }
}

}  // namespace yc
