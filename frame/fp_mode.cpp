#include "frame/fp_mode.h"

#include <xmmintrin.h>

namespace frame {

namespace {
// All exceptions masked, round to nearest, no flush-to-zero or denormals-are-zero.
constexpr uint32_t kDefaultMxcsr = 0x1F80;
// All exceptions masked, round to nearest, 53-bit precision.
[[maybe_unused]] constexpr uint16_t kDefaultX87Control = 0x027F;
}  // namespace

FpState EnterDefaultFpMode() {
    FpState saved{_mm_getcsr(), 0};
    _mm_setcsr(kDefaultMxcsr);
#if defined(__i386__)
    uint16_t control = kDefaultX87Control;
    __asm__ __volatile__("fnstcw %0" : "=m"(saved.x87_control));
    __asm__ __volatile__("fldcw %0" : : "m"(control));
#endif
    return saved;
}

void RestoreFpMode(const FpState& saved) {
#if defined(__i386__)
    __asm__ __volatile__("fldcw %0" : : "m"(saved.x87_control));
#endif
    _mm_setcsr(saved.mxcsr);
}

}  // namespace frame
