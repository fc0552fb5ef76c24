// The host's threads may run with any floating-point control state: a
// display library may have set the MXCSR to flush-to-zero or another
// rounding mode. Code that computes in floating point switches to the
// default state (round to nearest, no flush-to-zero, denormals honoured)
// for its duration and restores the caller's state afterwards. The plug-ins
// contain no x87 instructions at all, so the x87 control word (which a host
// may set to single precision) cannot affect them and is left alone.
#pragma once

#include <cstdint>

namespace pluginkit {

struct FpState {
    uint32_t mxcsr;
};

FpState EnterDefaultFpMode();
void RestoreFpMode(const FpState& saved);

}  // namespace pluginkit
