// The colour conversion's row loops: one row per instruction set.
#include "colour/conversion_rows.h"

namespace yc {

namespace {
constexpr pluginkit::VariantRow<ConversionRows> kRows[] = {
    {&pluginkit::kScalarIsa, &kPlainConversionRows},
    {&pluginkit::kSse2Isa, &kSse2ConversionRows},
    {&pluginkit::kAvx2Isa, &kAvx2ConversionRows},
    {&pluginkit::kAvx512Isa, &kAvx512ConversionRows},
};
constexpr ConversionRowRegistry kRegistry(kRows, kConversionRowSlots);
}  // namespace

const ConversionRowRegistry& ConversionRowVariants() { return kRegistry; }

const ConversionRows& FastestConversionRows() {
    static const ConversionRows fastest = kRegistry.fastest();
    return fastest;
}

}  // namespace yc
