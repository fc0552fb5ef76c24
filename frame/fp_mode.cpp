#include "frame/fp_mode.h"

#include <xmmintrin.h>

namespace pluginkit {

namespace {
// All exceptions masked, round to nearest, no flush-to-zero or denormals-are-zero.
constexpr uint32_t kDefaultMxcsr = 0x1F80;
}  // namespace

FpState EnterDefaultFpMode() {
    const FpState saved{_mm_getcsr()};
    _mm_setcsr(kDefaultMxcsr);
    return saved;
}

void RestoreFpMode(const FpState& saved) { _mm_setcsr(saved.mxcsr); }

}  // namespace pluginkit
