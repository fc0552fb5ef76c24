// Address-space limits (ulimit -v) for the commands a test runs. Under
// AddressSanitizer or ThreadSanitizer the programs reserve terabytes of
// shadow memory at start, so such a limit would only stop them starting.
#pragma once

#include <string>

namespace yc::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitsWork = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceLimitsWork = false;
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

// "ulimit -v KB; " for a shell command, or nothing where limits cannot work.
inline std::string AddressSpaceLimit(long kilobytes) {
    return kAddressSpaceLimitsWork ? "ulimit -v " + std::to_string(kilobytes) + "; " : std::string();
}

}  // namespace yc::testing
