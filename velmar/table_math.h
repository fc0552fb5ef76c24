// exp and pow for building the smoother's tables, in plain double arithmetic
// of our own, so that every build (native, 32-bit Windows, any C run-time)
// produces the same tables bit for bit. Every operation is an SSE2 double
// operation; nothing depends on the x87 unit or on a library's last bits.
#pragma once

namespace velmar {

// e^x, within one unit in the last place; 0 below the subnormal range.
double TableExp(double x);

// 2^t for 0 <= t <= 1024.
double TablePow2(double t);

}  // namespace velmar
