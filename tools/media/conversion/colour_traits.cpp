/*
 * Maps FFmpeg's colour tags to the host's ColourMatrix and back, decides whether a decoded
 * picture's code values are full or limited range, and gives the position of subsampled chroma
 * samples relative to luma. MatrixFor and TagOf translate between FFmpeg's colour-space tags and
 * the three matrices. IsFullRange and ChromaOffset read only their arguments and FFmpeg's pixel
 * format descriptor.
 */
#include "tools/media/conversion/colour_traits.h"

namespace yc {

ColourMatrix MatrixFor(AVColorSpace tag, int height) {
    switch (tag) {
        case AVCOL_SPC_BT709: return ColourMatrix::Bt709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_FCC: return ColourMatrix::Bt601;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return ColourMatrix::Bt2020;
        // Any other tag, including unspecified and RGB, picks the matrix from the picture height
        // alone.
        default: return UntaggedMatrix(height);
    }
}

AVColorSpace TagOf(ColourMatrix matrix) {
    switch (matrix) {
        case ColourMatrix::Bt709: return AVCOL_SPC_BT709;
        case ColourMatrix::Bt2020: return AVCOL_SPC_BT2020_NCL;
        // Bt601 leaves the switch and shares the final return, which also answers any value
        // outside the enum.
        case ColourMatrix::Bt601: break;
    }
    return AVCOL_SPC_SMPTE170M;
}

bool IsFullRange(AVPixelFormat format, AVColorRange tag) {
    // An explicit full-range tag wins even over a YCbCr format.
    if (tag == AVCOL_RANGE_JPEG) return true;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr) return false;
    // RGB formats count as full range even when tagged limited.
    if (desc->flags & AV_PIX_FMT_FLAG_RGB) return true;
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P: return true;
        default: break;
    }
    // Only an untagged picture gets this far: gray8 has one component and counts as full, while
    // yuv420p has three and counts as limited.
    if (tag == AVCOL_RANGE_MPEG) return false;
    return desc->nb_components <= 2;  // grey (with or without alpha)
}

double ChromaOffset(AVChromaLocation siting, bool vertical, int log2_factor) {
    const double factor = static_cast<double>(1 << log2_factor);
    if (!vertical) {
        const bool cosited = siting == AVCHROMA_LOC_LEFT || siting == AVCHROMA_LOC_TOPLEFT ||
                             siting == AVCHROMA_LOC_BOTTOMLEFT || siting == AVCHROMA_LOC_UNSPECIFIED;
        return cosited ? 0.0 : (factor - 1.0) / 2.0;
    }
    if (siting == AVCHROMA_LOC_TOPLEFT || siting == AVCHROMA_LOC_TOP) return 0.0;
    if (siting == AVCHROMA_LOC_BOTTOMLEFT || siting == AVCHROMA_LOC_BOTTOM) return factor - 1.0;
    // Vertically, centre, unspecified and any other siting sit midway: with log2_factor 1 the
    // factor is 2, so the offset is 0.5 luma rows, and bottom siting gives 1.0.
    return (factor - 1.0) / 2.0;
}

}  // namespace yc
