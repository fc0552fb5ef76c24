// The frei0r modules' entry points with whatever a host might pass: any size
// (zero included), any parameter index and double (NaN, infinities, huge),
// null or aliased frames. Nothing may crash or write outside the output
// frame, and alpha must pass through.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frei0r/drovane_filter.h"
#include "frei0r/module.h"
#include "frei0r/tessolve_filter.h"
#include "frei0r/velmar_filter.h"

namespace {

// Hands out the fuzz input in order; once it is used up every byte reads as 0, so even a short
// input gives a complete run.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Eight bytes in memory order, so any bit pattern can come out, NaN, infinities and huge
    // values included; a short input fills the rest with zero bytes.
    double Double() {
        uint8_t bytes[sizeof(double)];
        for (uint8_t& b : bytes) b = Byte();
        double d;
        std::memcpy(&d, bytes, sizeof d);
        return d;
    }
    const uint8_t* rest() const { return data_ + at_; }
    size_t left() const { return size_ - at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Bytes of kGuardByte on both sides of a separate output frame; a changed guard byte means a write
// outside the frame.
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xC3;

template <typename Filter>
void Run(Reader& in) {
    using Module = yc::frei0r::Module<Filter>;
    // Each side is 0..40, so zero sizes are tried and frames stay small.
    const unsigned width = in.Byte() % 41, height = in.Byte() % 41;
    f0r_instance_t instance = Module::Construct(width, height);
    if (width == 0 || height == 0) {
        if (instance != nullptr) std::abort();  // a zero size must be refused
        return;
    }
    if (instance == nullptr) return;
    const size_t bytes = 4 * size_t{width} * height;
    std::vector<uint8_t> source(bytes);
    const int frames = 1 + in.Byte() % 3;
    for (int frame = 0; frame < frames; ++frame) {
        const int sets = in.Byte() % 8;
        for (int i = 0; i < sets; ++i) {
            // Read as signed, so indices run from -128 to 127 and fall outside the parameter range
            // as often as inside it.
            const int index = static_cast<int8_t>(in.Byte());
            double value = in.Double();
            Module::SetParam(instance, &value, index);
            // -1 stays if GetParam writes nothing; that, like NaN, fails the range test below and
            // aborts for an in-range index.
            double back = -1.0;
            Module::GetParam(instance, &back, index);
            if (index >= 0 && index < Module::kParams && !(back >= 0.0 && back <= 1.0)) std::abort();
        }
        // Pixels come from the input while it lasts, then from the pattern i * 31 taken modulo
        // 256.
        for (size_t i = 0; i < bytes; ++i) source[i] = in.left() ? in.Byte() : static_cast<uint8_t>(i * 31);
        // 0 runs in place, 1 passes null for both frames, 2 uses a separate output, 3 uses a
        // separate output with a null input.
        const uint8_t mode = in.Byte() % 4;
        if (mode == 0) {
            // In place.
            std::vector<uint8_t> frame_bytes = source;
            Module::Update(instance, reinterpret_cast<const uint32_t*>(frame_bytes.data()),
                           reinterpret_cast<uint32_t*>(frame_bytes.data()));
            // Alpha sits at byte offsets 3, 7, 11 and so on, and must come back unchanged.
            for (size_t i = 3; i < bytes; i += 4)
                if (frame_bytes[i] != source[i]) std::abort();
        } else if (mode == 1) {
            Module::Update(instance, nullptr, nullptr);
        } else {
            std::vector<uint8_t> buffer(bytes + 2 * kGuard, kGuardByte);
            Module::Update(instance, mode == 2 ? reinterpret_cast<const uint32_t*>(source.data()) : nullptr,
                           reinterpret_cast<uint32_t*>(buffer.data() + kGuard));
            for (size_t i = 0; i < kGuard; ++i)
                if (buffer[i] != kGuardByte || buffer[buffer.size() - 1 - i] != kGuardByte) std::abort();
            for (size_t i = 0; i < bytes; ++i) {
                const uint8_t expected = mode == 3 ? kGuardByte : source[i];  // a null input leaves the output
                // Mode 2 checks only alpha against the source; mode 3 checks every byte, since the
                // whole output must still hold guard bytes.
                if ((mode == 3 || i % 4 == 3) && buffer[kGuard + i] != expected) std::abort();
            }
        }
    }
    Module::Destruct(instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    switch (in.Byte() % 3) {
        case 0: Run<yc::frei0r::TessolveFilter>(in); break;
        case 1: Run<yc::frei0r::VelmarFilter>(in); break;
        default: Run<yc::frei0r::DrovaneFilter>(in); break;
    }
    return 0;
}
