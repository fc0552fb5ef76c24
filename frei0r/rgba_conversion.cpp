/*
 * Converts RGBA8888 frames to the working image and back, one band of rows per thread. ToHost and
 * FromHost each describe the work in a Job and have the pool run RunBand, which picks its band and
 * scratch, enters the default floating-point mode and calls the row routine. Alpha is never
 * converted: FromHost copies it from a source frame.
 */
#include "frei0r/rgba_conversion.h"

#include <algorithm>

#include "frame/fp_mode.h"
#include "host/thread_pool.h"

namespace yc::frei0r {

RgbaConverter::RgbaConverter(int width, int height, int threads)
    : width_(width), height_(height), matrix_(RgbMatrixOf(UntaggedMatrix(height))), rows_(FastestConversionRows()) {
    // Table from each 8-bit code to its channel value, the code divided by code_max_[0], so that
    // rows need only a lookup.
    for (int code = 0; code < 256; ++code) value_of_code_[code] = static_cast<uint16_t>(code) / code_max_[0];
    // At least one scratch space even for a thread count of zero or less, so bands is never zero
    // while the pool runs a thread.
    scratch_.resize(static_cast<size_t>(std::max(threads, 1)));
    for (Scratch& s : scratch_) {
        for (auto& plane : s.rgb) plane.resize(static_cast<size_t>(width));
        for (auto& codes : s.codes) codes.resize(static_cast<size_t>(width));
    }
}

void RgbaConverter::ToHost(const uint8_t* rgba, PixelYC* image, ptrdiff_t pitch, ThreadPool& pool) {
    Job job{.to_host = true, .in = rgba, .out = nullptr, .image = image, .image_in = nullptr, .pitch = pitch};
    pool.Run(&RgbaConverter::RunBand, this, &job);
}

void RgbaConverter::FromHost(const PixelYC* image, ptrdiff_t pitch, const uint8_t* alpha_source, uint8_t* rgba,
                             ThreadPool& pool) {
    Job job{.to_host = false, .in = alpha_source, .out = rgba, .image = nullptr, .image_in = image, .pitch = pitch};
    pool.Run(&RgbaConverter::RunBand, this, &job);
}

void FRAME_CDECL RgbaConverter::RunBand(int index, int count, void* self, void* job) {
    RgbaConverter& converter = *static_cast<RgbaConverter*>(self);
    const Job& j = *static_cast<const Job*>(job);
    // More threads than scratch spaces: the extra ones have no band.
    const int bands = std::min(count, static_cast<int>(converter.scratch_.size()));
    if (index >= bands) return;
    const int64_t height = converter.height_;
    // E.g. height 10 in 3 bands: rows 0-3, 3-6, 6-10; the last band takes the remainder.
    const int first = static_cast<int>(height * index / bands), end = static_cast<int>(height * (index + 1) / bands);
    // The caller's mode is restored once the band is done, so the pool thread is left as found.
    const pluginkit::FpState caller = pluginkit::EnterDefaultFpMode();
    Scratch& scratch = converter.scratch_[static_cast<size_t>(index)];
    if (j.to_host)
        converter.ToHostRows(j, first, end, scratch);
    else
        converter.FromHostRows(j, first, end, scratch);
    pluginkit::RestoreFpMode(caller);
}

void RgbaConverter::ToHostRows(const Job& job, int first, int end, Scratch& s) const {
    const size_t row_bytes = 4 * static_cast<size_t>(width_);
    for (int y = first; y < end; ++y) {
        const uint8_t* in = job.in + static_cast<size_t>(y) * row_bytes;
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c) s.rgb[c][static_cast<size_t>(x)] = value_of_code_[in[4 * x + c]];
        // Input rows are packed at 4*width bytes, while image rows start every pitch pixels.
        rows_.rgb_to_host(s.rgb[0].data(), s.rgb[1].data(), s.rgb[2].data(), matrix_, job.image + y * job.pitch,
                          width_);
    }
}

void RgbaConverter::FromHostRows(const Job& job, int first, int end, Scratch& s) const {
    const size_t row_bytes = 4 * static_cast<size_t>(width_);
    for (int y = first; y < end; ++y) {
        rows_.host_to_rgb(job.image_in + y * job.pitch, matrix_, code_max_, s.codes[0].data(), s.codes[1].data(),
                          s.codes[2].data(), width_);
        const uint8_t* alpha = job.in + static_cast<size_t>(y) * row_bytes + 3;
        uint8_t* out = job.out + static_cast<size_t>(y) * row_bytes;
        for (int x = 0; x < width_; ++x) {
            const uint8_t a = alpha[4 * x];  // read first: the source may be the output
            for (int c = 0; c < 3; ++c) out[4 * x + c] = static_cast<uint8_t>(s.codes[c][static_cast<size_t>(x)]);
            out[4 * x + 3] = a;
        }
    }
}

}  // namespace yc::frei0r
