// The YCbCr matrices of the colour conversion: the luma weights of each, the
// constants the row loops take and the matrix untagged pictures get. Shared
// by ycfilter's conversion and the frei0r modules, which must give the same
// results.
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

// RGB <-> YCbCr constants for a matrix: luma = kr * r + kg * g + kb * b.
struct RgbMatrix {
    double kr, kg, kb;
    double cb_divisor;  // 2 (1 - kb)
    double cr_divisor;  // 2 (1 - kr)
};

inline RgbMatrix RgbMatrixOf(ColourMatrix matrix) {
    const LumaWeights weights = WeightsOf(matrix);
    RgbMatrix m;
    m.kr = weights.red;
    m.kb = weights.blue;
    m.kg = 1.0 - weights.red - weights.blue;
    m.cb_divisor = 2.0 * (1.0 - weights.blue);
    m.cr_divisor = 2.0 * (1.0 - weights.red);
    return m;
}

// The matrix of a picture with no colour-space tag (or an RGB one): BT.709
// from a height of 720 lines up, BT.601 below.
inline ColourMatrix UntaggedMatrix(int height) { return height >= 720 ? ColourMatrix::Bt709 : ColourMatrix::Bt601; }

}  // namespace yc
