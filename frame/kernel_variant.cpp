#include "frame/kernel_variant.h"

namespace pluginkit {

namespace {
bool Always() { return true; }
bool HasSse2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
// The run-time library reports a feature only when the operating system
// also saves its registers (XCR0), so this covers both.
bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}
}  // namespace

const InstructionSet kScalarIsa = {"scalar", Always};
const InstructionSet kSse2Isa = {"sse2", HasSse2};
const InstructionSet kAvx2Isa = {"avx2", HasAvx2};
const InstructionSet kAvx512Isa = {"avx512", HasAvx512};

}  // namespace pluginkit
