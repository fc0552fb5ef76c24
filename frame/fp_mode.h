// The host's threads may run with any floating-point control state: a
// display library may have set the x87 unit to single precision, or the
// MXCSR to flush-to-zero or another rounding mode. Code that computes in
// floating point switches to the default state (round to nearest, no
// flush-to-zero, denormals honoured) for its duration and restores the
// caller's state afterwards.
#pragma once

#include <cstdint>

namespace frame {

struct FpState {
    uint32_t mxcsr;
    uint16_t x87_control;  // only on 32-bit x86
};

FpState EnterDefaultFpMode();
void RestoreFpMode(const FpState& saved);

}  // namespace frame
