// exp and pow for building the smoother's tables, in plain double arithmetic
// of our own, so that every build (native, 32-bit Windows, any C run-time)
// produces the same tables bit for bit. Every operation is an SSE2 double
// operation; nothing depends on the x87 unit or on a library's last bits.
//
// Everything is inlined into its callers: on 32-bit x86 a function that
// returns a double would hand it back in the x87 unit.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace velmar {

namespace table_math {

// ln 2 split so that k * kLn2Hi is exact for |k| < 2^20.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
// ln 2 as a double-double, for products that must keep their low part.
constexpr double kLn2 = 6.93147180559945286227e-01;
constexpr double kLn2Tail = 2.31904681384629955842e-17;

// Minimax coefficients of the even function used for e^r on |r| <= ln2 / 2.
constexpr double kP1 = 1.66666666666666019037e-01;
constexpr double kP2 = -2.77777777770155933842e-03;
constexpr double kP3 = 6.61375632143793436117e-05;
constexpr double kP4 = -1.65339022054652515390e-06;
constexpr double kP5 = 4.13813679705723846039e-08;

constexpr double kOverflow = 7.09782712893383973096e+02;
constexpr double kUnderflow = -7.45133219101941108420e+02;

[[gnu::always_inline]] inline double PowerOfTwo(int k) {  // exact for -1022 <= k <= 1023
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Round to the nearest integer, ties away from zero; |v| < 2^31.
[[gnu::always_inline]] inline int RoundToInt(double v) { return static_cast<int>(v < 0.0 ? v - 0.5 : v + 0.5); }

// e^(hi + lo) where |lo| is tiny against hi.
[[gnu::always_inline]] inline double ExpOfSum(double hi, double lo) {
    if (hi != hi) return hi;
    if (hi > kOverflow) return std::numeric_limits<double>::infinity();
    if (hi < kUnderflow) return 0.0;
    const int k = RoundToInt(hi * kInvLn2);
    // r = x - k ln2, kept as r_hi - r_lo.
    const double r_hi = hi - static_cast<double>(k) * kLn2Hi;
    const double r_lo = static_cast<double>(k) * kLn2Lo - lo;
    const double r = r_hi - r_lo;
    const double rr = r * r;
    const double c = r - rr * (kP1 + rr * (kP2 + rr * (kP3 + rr * (kP4 + rr * kP5))));
    const double y = 1.0 - ((r_lo - (r * c) / (2.0 - c)) - r_hi);
    if (k >= -1021) {
        if (k > 1023) return y * 2.0 * PowerOfTwo(k - 1);
        return y * PowerOfTwo(k);
    }
    // Subnormal result: scale in two steps, the second one rounding once.
    return (y * PowerOfTwo(k + 1000)) * PowerOfTwo(-1000);
}

// Exact product a * b = p + e by Dekker's splitting (no fused multiply-add).
[[gnu::always_inline]] inline void TwoProduct(double a, double b, double& p, double& e) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    p = a * b;
    const double ta = kSplit * a;
    const double a_hi = ta - (ta - a);
    const double a_lo = a - a_hi;
    const double tb = kSplit * b;
    const double b_hi = tb - (tb - b);
    const double b_lo = b - b_hi;
    e = ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

}  // namespace table_math

// e^x, within one unit in the last place; 0 below the subnormal range.
[[gnu::always_inline]] inline double TableExp(double x) { return table_math::ExpOfSum(x, 0.0); }

// 2^t for 0 <= t <= 1024.
[[gnu::always_inline]] inline double TablePow2(double t) {
    // 2^t = 2^n * e^(f ln 2) with n = floor(t); f = t - n is exact.
    const int n = static_cast<int>(t);
    const double f = t - static_cast<double>(n);
    double p, e;
    table_math::TwoProduct(f, table_math::kLn2, p, e);
    const double y = table_math::ExpOfSum(p, e + f * table_math::kLn2Tail);
    return n > 1023 ? y * 2.0 * table_math::PowerOfTwo(n - 1) : y * table_math::PowerOfTwo(n);
}

}  // namespace velmar
