// Hostile floating-point states a host thread may be in when it calls a
// plug-in, by name. A plug-in must give the same bits whatever the mode and
// hand the caller's mode back unchanged.
#pragma once

#include <xmmintrin.h>
#include <cstdint>

namespace yc::testing {

// The SSE control and status register (MXCSR) fields that change results.
inline constexpr unsigned kMxcsrRoundingField = 0x6000;
inline constexpr unsigned kMxcsrRoundNearest = 0x0000;
inline constexpr unsigned kMxcsrRoundDown = 0x2000;  // toward minus infinity
inline constexpr unsigned kMxcsrRoundUp = 0x4000;    // toward plus infinity
inline constexpr unsigned kMxcsrRoundTowardZero = 0x6000;
inline constexpr unsigned kMxcsrFlushToZero = 0x8000;       // denormal results become zero
inline constexpr unsigned kMxcsrDenormalsAreZero = 0x0040;  // denormal inputs read as zero

struct SseMode {
    const char* name;
    unsigned rounding;  // one of kMxcsrRound*
    unsigned flags;     // kMxcsrFlushToZero and kMxcsrDenormalsAreZero, or none

    // `mxcsr` with this mode's rounding and flags, its masks and status kept.
    unsigned Apply(unsigned mxcsr) const { return (mxcsr & ~kMxcsrRoundingField) | rounding | flags; }
};

inline constexpr SseMode kSseTowardZeroFlushingDenormals = {"toward zero, flush-to-zero, denormals-are-zero",
                                                            kMxcsrRoundTowardZero,
                                                            kMxcsrFlushToZero | kMxcsrDenormalsAreZero};
inline constexpr SseMode kSseTowardMinusInfinity = {"toward minus infinity", kMxcsrRoundDown, 0};

// Runs `body` with this thread's MXCSR in `mode`, then restores the caller's
// own; returns the MXCSR as `body` left it.
template <class Body>
unsigned RunInSseMode(const SseMode& mode, Body&& body) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(mode.Apply(saved));
    body();
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    return after;
}

// The x87 control word for 24-bit (single) precision, rounding to nearest,
// every exception masked.
inline constexpr uint16_t kX87SinglePrecision = 0x007F;

// Puts this thread's x87 unit and MXCSR into the most hostile mode a host
// process may leave them in: x87 in single precision (where the x87 unit does
// the arithmetic, on 32-bit x86), SSE toward zero with denormals flushed.
inline void EnterHostileFpMode() {
#if defined(__i386__)
    const uint16_t control_word = kX87SinglePrecision;
    __asm__ __volatile__("fldcw %0" : : "m"(control_word));
#endif
    _mm_setcsr(kSseTowardZeroFlushingDenormals.Apply(_mm_getcsr()));
}

}  // namespace yc::testing
