// Conversion between pictures in FFmpeg's pixel formats and the host's
// working image (PixelYC: Y 0..4096 from black to white, Cb and Cr
// -2048..2048). Arithmetic is in double with one rounding to the nearest
// integer at the end; back-conversion clamps to the code range.
//
// The work is split into bands of rows (or, for the vertical chroma pass,
// of columns) run on a pool of threads. Every output element is computed by
// the same sequence of operations whatever the thread count, band layout or
// instruction set, so results are identical between them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "colour/chroma_resampler.h"
#include "colour/conversion_rows.h"
#include "host/yc_image.h"
#include "tools/media/conversion/colour_traits.h"

namespace yc {

class ThreadPool;

class ColourConverter {
public:
    // Throws std::runtime_error for a format it cannot read or write
    // sample by sample (see IsDirectFormat). `threads` (at least 1) is the
    // number of threads a conversion runs on, the caller's included.
    ColourConverter(const ColourTraits& traits, int width, int height, int threads = 1);
    ~ColourConverter();
    ColourConverter(const ColourConverter&) = delete;
    ColourConverter& operator=(const ColourConverter&) = delete;

    // Formats whose samples are plain integers of up to 16 bits: YCbCr,
    // RGB and grey, planar or packed, with or without alpha. Others
    // (palettes, Bayer, floating point, hardware frames, XYZ) go through
    // swscale first.
    static bool IsDirectFormat(AVPixelFormat format);

    bool has_alpha() const { return alpha_component_ >= 0; }

    // `frame` holds the converter's format at the converter's size. `image`
    // keeps its pitch if it has the converter's size, and is otherwise made
    // anew with the width as its pitch. With `alpha`, *alpha receives the
    // picture's alpha at full resolution as 16-bit codes (0 transparent ..
    // 65535 opaque, a code a of depth d becoming round(a * 65535 /
    // (2^d - 1))), row after row without padding: width * height values, all
    // 65535 when the format has no alpha.
    void ToHost(const AVFrame& frame, YcImage& image, std::vector<uint16_t>* alpha = nullptr);
    // Fills an allocated `frame` of the converter's format and size.
    // A format with alpha takes it from `alpha` (width * height 16-bit codes
    // as ToHost gives them, scaled to the format's depth by rounding a *
    // (2^d - 1) / 65535), or opaque without it. Throws std::runtime_error if
    // `alpha` is of the wrong size.
    void FromHost(const YcImage& image, AVFrame& frame, const std::vector<uint16_t>* alpha = nullptr);

    // Runs `rows` from now on, which the caller has checked this processor
    // runs. The fastest variant is chosen by default.
    void UseRows(const ConversionRows& rows);

private:
    enum class Family { Yuv, Rgb, Grey };
    // Where a component's samples are and how to reach them.
    struct Component {
        enum Access { kGeneric, kByte, kWord } access = kGeneric;
        int plane = 0;
        int step = 0;
        int offset = 0;
        int shift = 0;
        unsigned mask = 0;
    };
    // Per-thread working space, sized once.
    struct Scratch {
        std::vector<uint16_t> codes[3];
        std::vector<double> lanes;         // chroma lines side by side, for the horizontal pre-filter
        std::vector<uint16_t> lane_codes;  // the codes of those lines, one after the other
        std::vector<double> lines;         // whole-width chroma lines
        std::vector<double> narrow;        // one line on the chroma grid
        std::vector<double> rgb[3];
        std::vector<double> strip;  // a strip of columns of both chroma planes, for the vertical pass
    };
    struct Job;

    static void FRAME_CDECL RunBand(int index, int count, void* self, void* job);
    void Run(Job& job);

    void PrepareToHost();
    void PrepareFromHost();
    void ToHostRows(const Job& job, int index, int count);
    void ToHostColumns(const Job& job, int index, int count);
    void FromHostRows(const Job& job, int index, int count);

    void ChromaToHost(const Job& job, Scratch& scratch, int first, int end);
    void ChromaFromHost(const Job& job, Scratch& scratch, int first, int end);

    const uint16_t* ReadRow(const AVFrame& frame, int component, int y, int length, uint16_t* buffer) const;
    void WriteRow(AVFrame& frame, int component, int y, int length, const uint16_t* codes) const;
    void ClearRows(AVFrame& frame, int first, int end, int chroma_first, int chroma_end) const;

    ColourTraits traits_;
    const AVPixFmtDescriptor* desc_;
    Family family_;
    int width_;
    int height_;
    int chroma_width_;
    int chroma_height_;
    int alpha_component_ = -1;
    // Code value = offset + host value * scale, per component.
    double code_offset_[3];
    double code_scale_[3];
    double code_max_[4];
    RgbMatrix matrix_;
    Component components_[4];
    // Bytes at the start of each row of a plane that FromHost writes
    // itself, every one of them; it clears only the rest. 0 where the
    // components leave gaps or go through FFmpeg's line functions, which
    // add bits to what is there.
    int written_row_bytes_[4] = {};
    std::unique_ptr<ChromaResampler> horizontal_;
    std::unique_ptr<ChromaResampler> vertical_;
    ConversionRows rows_;

    // Results that depend on one code or sample alone, computed once.
    bool to_host_ready_ = false;
    bool from_host_ready_ = false;
    std::vector<int16_t> host_of_code_[3];   // Y/Cb/Cr codes to host samples
    std::vector<double> value_of_code_[3];   // codes to doubles: subsampled chroma in host units, or RGB 0..1
    std::vector<uint16_t> code_of_host_[3];  // host samples + 32768 to codes
    std::vector<uint16_t> alpha_to_host_;    // alpha codes to 16-bit codes
    std::vector<uint16_t> alpha_from_host_;  // 16-bit codes to alpha codes

    // Chroma on the chroma grid after the horizontal pre-filter (lines
    // interleaved in groups of kLanes, as the filter leaves them), or as
    // read when there is none, for the vertical pass.
    std::vector<double> chroma_pre_[2];
    std::vector<Scratch> scratch_;
    std::unique_ptr<ThreadPool> pool_;
};

}  // namespace yc
