// The YCbCr matrices of the colour conversion, without FFmpeg: the luma
// weights of each and the one untagged pictures get. Shared by ycfilter's
// conversion and the frei0r modules, which must give the same results.
#pragma once

namespace yc {

enum class ColourMatrix { Bt601, Bt709, Bt2020 };

// Luma weights of red and blue; green takes the rest.
struct LumaWeights {
    double red;
    double blue;
};

inline LumaWeights WeightsOf(ColourMatrix matrix) {
    switch (matrix) {
        case ColourMatrix::Bt709: return {0.2126, 0.0722};
        case ColourMatrix::Bt2020: return {0.2627, 0.0593};
        case ColourMatrix::Bt601: break;
    }
    return {0.299, 0.114};
}

// The matrix of a picture with no colour-space tag (or an RGB one): BT.709
// from a height of 720 lines up, BT.601 below.
inline ColourMatrix UntaggedMatrix(int height) { return height >= 720 ? ColourMatrix::Bt709 : ColourMatrix::Bt601; }

}  // namespace yc
