// The DCT pair's constants: the single-precision values nearest to
// cos(k * pi / 16) / 2 for k = 1..7, and 1 / sqrt(2), as bit patterns so that
// every target and every kernel variant uses the very same values.
#pragma once

#include <cstdint>

namespace tessolve {

inline constexpr uint32_t kDctC1Bits = 0x3EFB14BEu;
inline constexpr uint32_t kDctC2Bits = 0x3EEC835Eu;
inline constexpr uint32_t kDctC3Bits = 0x3ED4DB31u;
inline constexpr uint32_t kDctC4Bits = 0x3EB504F3u;
inline constexpr uint32_t kDctC5Bits = 0x3E8E39DAu;
inline constexpr uint32_t kDctC6Bits = 0x3E43EF15u;
inline constexpr uint32_t kDctC7Bits = 0x3DC7C5C2u;
inline constexpr uint32_t kDctRBits = 0x3F3504F3u;

}  // namespace tessolve
