// How the samples of a picture relate to the host's PixelYC: the pixel
// format, the YCbCr matrix, the range of the code values and where the
// subsampled chroma samples sit.
#pragma once

#include "colour/colour_matrix.h"
#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

// The matrix a colour-space tag names; untagged (or RGB) pictures use
// BT.709 from a height of 720 lines up and BT.601 below.
ColourMatrix MatrixFor(AVColorSpace tag, int height);
AVColorSpace TagOf(ColourMatrix matrix);

struct ColourTraits {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    ColourMatrix matrix = ColourMatrix::Bt601;
    bool full_range = false;  // YCbCr and grey only: RGB is always full range
    AVChromaLocation siting = AVCHROMA_LOC_LEFT;
};

// The range of a decoded picture: its tag, else full for RGB, grey and the
// JPEG formats and limited for other YCbCr formats.
bool IsFullRange(AVPixelFormat format, AVColorRange tag);

// Where chroma sample i sits, in luma samples, for a subsampling factor of
// 1 << log2_factor along one axis: at factor * i + offset.
double ChromaOffset(AVChromaLocation siting, bool vertical, int log2_factor);

}  // namespace yc
