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
}  // namespace

const InstructionSet kScalarIsa = {"scalar", Always};
const InstructionSet kSse2Isa = {"sse2", HasSse2};
const InstructionSet kAvx2Isa = {"avx2", HasAvx2};

}  // namespace pluginkit
