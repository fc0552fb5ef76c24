#include "fuzz/plugin_harness.h"
#include "tessolve/plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return yc::fuzz::FuzzPlugin(*tessolve::GetFilterTable(), data, size, 1, [](int) { return true; });
}
