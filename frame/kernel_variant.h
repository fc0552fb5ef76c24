// The instruction-set variants of a plug-in's kernels and the choice among
// them: each plug-in keeps one set of kernel tables per variant and runs the
// fastest that the processor supports, chosen once when it is loaded.
#pragma once

#include <initializer_list>

namespace frame {

enum class KernelVariant { kScalar, kSse2, kAvx2 };

bool CpuSupports(KernelVariant variant);
const char* KernelVariantName(KernelVariant variant);

// One plug-in's kernel tables, one per variant, and the active one.
template <typename Kernels>
class KernelChoice {
public:
    KernelChoice(const Kernels* scalar, const Kernels* sse2, const Kernels* avx2)
        : tables_{scalar, sse2, avx2}, active_(scalar) {
        for (KernelVariant variant : {KernelVariant::kAvx2, KernelVariant::kSse2}) {
            if (const Kernels* kernels = For(variant)) {
                active_ = kernels;
                break;
            }
        }
    }
    // The variant's tables, or null when this processor cannot run them.
    const Kernels* For(KernelVariant variant) const {
        return CpuSupports(variant) ? tables_[static_cast<int>(variant)] : nullptr;
    }
    const Kernels& Active() const { return *active_; }
    void Use(KernelVariant variant) {
        if (const Kernels* kernels = For(variant)) active_ = kernels;
    }

private:
    const Kernels* tables_[3];
    const Kernels* active_;
};

}  // namespace frame
