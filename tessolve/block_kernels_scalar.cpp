// The reference kernels: plain loops over the samples and the scalar
// transforms.
#include "tessolve/block_kernels.h"
#include "tessolve/block_model.h"
#include "tessolve/dct.h"
#include "tessolve/wht.h"

namespace tessolve {

const BlockKernels kScalarKernels = {
    LoadBlockScalar,
    WhtYCbCr,
    ForwardDctYCbCr,
    InverseDctYCbCr,
    ShrinkBlockScalar,
    AccumulateBlockScalar,
    AccumulateRowScalar,
    BlockRowOf<LoadBlockScalar, WhtYCbCr, ForwardDctYCbCr, InverseDctYCbCr, ShrinkBlockScalar, AccumulateBlockScalar>};

}  // namespace tessolve
