// Every kernel variant of both plug-ins and of the colour conversion's row
// loops against its scalar reference, bit for bit. The variants come from each plug-in's registry and the inputs
// from its kernel entries (tests/kernel_check), so a new row or a new slot
// is checked here without any edit: kernel by kernel on every generated
// input, then whole frames through the frame drivers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/thread_pool.h"
#include "kernel_check/block_kernel_entries.h"
#include "kernel_check/colour_row_entries.h"
#include "kernel_check/line_kernel_entries.h"
#include "kernel_check/plugin_list.h"
#include "kernel_check/variant_comparison.h"
#include "kernel_check/variant_frames.h"
#include "support/padded_frame.h"
#include "support/random_frame.h"

namespace kernel_check {
namespace {

using tessolve::BlockKernels;
using velmar::LineKernels;

// --- Kernel by kernel -------------------------------------------------------------

// One kernel of one variant, the same shape for both plug-ins.
struct SlotCheck {
    // Used in failure messages and, joined by SlotCheckName, as the test's name.
    std::string plugin, kernel, variant;
    bool supported;  // whether this processor runs the variant
    bool ported;     // whether the variant has its own kernel in this slot
    // Empty when the variant matches the reference on every check input of the entry.
    std::function<std::optional<Mismatch>()> compare;
};

// Google Test calls this to print a parameter, so failures name the check instead of dumping its
// bytes.
void PrintTo(const SlotCheck& c, std::ostream* os) { *os << c.plugin << " " << c.kernel << " " << c.variant; }

// Every kernel entry of every row but the reference.
template <typename Registry, typename Kernels>
std::vector<SlotCheck> SlotChecks(const char* plugin, const Registry& registry,
                                  std::span<const KernelEntry<Kernels>> entries) {
    std::vector<SlotCheck> checks;
    // Row 0 is the reference, so rows start at 1; a check is made for every row and entry,
    // supported or not, and the test decides what to skip.
    for (int row = 1; row < registry.size(); ++row)
        for (const KernelEntry<Kernels>& entry : entries)
            checks.push_back({plugin, entry.kernel, registry.isa(row).name, registry.supported(row),
                              entry.ported(registry.registered(row)), [&registry, &entry, row] {
                                  // kernels(row) is the resolved set, unported slots filled from
                                  // the reference, while ported is judged on registered(row), the
                                  // row as written.
                                  return FindMismatch(entry, registry.reference(), registry.kernels(row));
                              }});
    return checks;
}

class KernelVariantCheck : public ::testing::TestWithParam<SlotCheck> {};

TEST_P(KernelVariantCheck, MatchesTheReferenceBitForBit) {
    const SlotCheck& c = GetParam();
    // Support is checked first, so an unsupported variant is skipped whether or not it ports this
    // slot.
    if (!c.supported) GTEST_SKIP() << c.variant << " is not supported by this processor";
    // An unported slot resolves to the reference, so comparing it would only test the reference
    // against itself.
    if (!c.ported) GTEST_SKIP() << c.kernel << " is not ported to " << c.variant << ": the reference runs in its place";
    if (const std::optional<Mismatch> m = c.compare())
        FAIL() << c.plugin << " " << c.kernel << ": " << c.variant << " differs from the reference on input #"
               << m->index << " (" << m->input << "): output element " << m->element << " is " << m->got
               << ", the reference gives " << m->want;
}

std::string SlotCheckName(const ::testing::TestParamInfo<SlotCheck>& check) {
    // Google Test needs parameter names that are unique and made of letters, digits and
    // underscores, so plug-in, kernel and variant names must keep to these.
    return check.param.plugin + "_" + check.param.kernel + "_" + check.param.variant;
}

// Every family of the checker's list: the plug-ins' kernels and the colour rows.
std::vector<SlotCheck> AllSlotChecks() {
    std::vector<SlotCheck> checks;
    // Each family has its own Kernels type, so the generic lambda is instantiated per family and
    // SlotChecks deduces the registry and entry types.
    ForEachKernelFamily([&](auto family) {
        const std::vector<SlotCheck> own = SlotChecks(family.kName, family.Variants(), family.Entries());
        checks.insert(checks.end(), own.begin(), own.end());
    });
    return checks;
}

INSTANTIATE_TEST_SUITE_P(plugins, KernelVariantCheck, ::testing::ValuesIn(AllSlotChecks()), SlotCheckName);

// --- The checker itself -------------------------------------------------------------

// Faults a variant could have; the checker must find each of them.
void FluxWritesPastTheRow(const int16_t* in, int16_t* out, int width, const velmar::PassTables& tables) {
    // Writes the correct row, then one sample past it: the row holds 3 * width samples, so index 3
    // * width is the first beyond.
    velmar::kScalarKernels.flux_row_h(in, out, width, tables);
    out[3 * width] = 0;
}

void BlurLeavesTheLastSample(const int16_t* const* taps, int16_t* out, int count) {
    // Saving and restoring the last sample means this fault shows only if the check's reset leaves
    // something there that the reference overwrites.
    const int16_t last = out[count - 1];
    velmar::kScalarKernels.blur_row_v(taps, out, count);
    out[count - 1] = last;
}

void ShrinkClampsBeyondTheTable(tessolve::Block8x8* block, const tessolve::ShrinkLookup& lookup) {
    constexpr int32_t kReach = tessolve::kShrinkTableReach;
    // Coefficient 0 is left untouched; the rest are clamped to kReach either side before indexing
    // centre, which is read at negative indices too, so checks need coefficients beyond the reach
    // to reveal it.
    for (int i = 1; i < 64; ++i) {
        const int32_t c = block->v[i];
        block->v[i] = lookup.centre[c < -kReach ? -kReach : (c > kReach ? kReach : c)];
    }
}

void AccumulateRowStopsShort(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    // Handles one sample fewer than asked; a count of 0 stays 0 instead of becoming -1.
    tessolve::kScalarKernels.accumulate_row(source, samples, count > 0 ? count - 1 : 0, weight);
}

// A row kernel that takes its blocks in pairs and forgets an odd one at the end.
void BlockRowSkipsTheOddBlock(const int16_t* source, int16_t* sums, ptrdiff_t row_stride, int32_t blocks,
                              tessolve::BlockTransform transform, const tessolve::ShrinkLookup& lookup,
                              int32_t weight) {
    // Rounds the block count down to even, 7 to 6, so only inputs with an odd block count reveal
    // it.
    tessolve::kScalarKernels.block_row(source, sums, row_stride, blocks - blocks % 2, transform, lookup, weight);
}

void WidenStopsShort(const int16_t* in, ptrdiff_t step, double* out, int n) {
    // One value fewer; n of 0 stays 0.
    yc::kPlainConversionRows.widen(in, step, out, n > 0 ? n - 1 : 0);
}

void CodesClampOneLow(const double* v, double offset, double scale, double max, uint16_t* out, int n) {
    // Lowers the clamp ceiling by one, so only values that would reach the top code change.
    yc::kPlainConversionRows.to_codes(v, offset, scale, max - 1.0, out, n);
}

template <typename Kernels>
struct Fault {
    const char* kernel;  // the entry that must catch it
    // The scalar set with this one slot replaced.
    Kernels kernels;
};

template <typename Kernels>
void ExpectCaught(const Fault<Kernels>& fault, const Kernels& reference,
                  std::span<const KernelEntry<Kernels>> entries) {
    for (const KernelEntry<Kernels>& entry : entries)
        if (std::string(entry.kernel) == fault.kernel) {
            const std::optional<Mismatch> m = FindMismatch(entry, reference, fault.kernels);
            // ASSERT returns from ExpectCaught, so the lines below never read an empty optional.
            ASSERT_TRUE(m.has_value()) << fault.kernel << ": the fault went unnoticed";
            // Equal values here would mean ElementAt and FirstDifferentElement disagree about the
            // element.
            EXPECT_NE(m->got, m->want) << fault.kernel;
            EXPECT_FALSE(m->input.empty()) << fault.kernel;
            return;
        }
    // Reached only when no entry carries the fault's name, so a misspelt name fails rather than
    // passing.
    FAIL() << "no entry for " << fault.kernel;
}

TEST(KernelChecker, FindsFaultyKernels) {
    // Each fault copies the scalar set and swaps one slot, so a mismatch can only come from that
    // slot.
    LineKernels past_the_row = velmar::kScalarKernels, unwritten = velmar::kScalarKernels;
    past_the_row.flux_row_h = FluxWritesPastTheRow;
    unwritten.blur_row_v = BlurLeavesTheLastSample;
    for (const Fault<LineKernels>& fault :
         {Fault<LineKernels>{"flux_row_h", past_the_row}, Fault<LineKernels>{"blur_row_v", unwritten}})
        ExpectCaught(fault, velmar::kScalarKernels, LineKernelEntries());

    BlockKernels clamped = tessolve::kScalarKernels, short_row = tessolve::kScalarKernels;
    BlockKernels paired_only = tessolve::kScalarKernels;
    clamped.shrink_block = ShrinkClampsBeyondTheTable;
    short_row.accumulate_row = AccumulateRowStopsShort;
    paired_only.block_row = BlockRowSkipsTheOddBlock;
    for (const Fault<BlockKernels>& fault :
         {Fault<BlockKernels>{"shrink_block", clamped}, Fault<BlockKernels>{"accumulate_row", short_row},
          Fault<BlockKernels>{"block_row", paired_only}})
        ExpectCaught(fault, tessolve::kScalarKernels, BlockKernelEntries());

    yc::ConversionRows short_widen = yc::kPlainConversionRows, low_codes = yc::kPlainConversionRows;
    short_widen.widen = WidenStopsShort;
    low_codes.to_codes = CodesClampOneLow;
    for (const Fault<yc::ConversionRows>& fault :
         {Fault<yc::ConversionRows>{"widen", short_widen}, Fault<yc::ConversionRows>{"to_codes", low_codes}})
        ExpectCaught(fault, yc::kPlainConversionRows, ColourRowEntries());
}

// Every slot of a kernel record has exactly one entry, found by the slot it
// reports as ported, and the entries' names are distinct.
template <typename Kernels, typename Slots>
void ExpectOneEntryPerSlot(const Slots& slots, const Kernels& reference,
                           std::span<const KernelEntry<Kernels>> entries) {
    // tuple_size of the slot list is the slot count, so an entry too many or too few fails here.
    EXPECT_EQ(entries.size(), std::tuple_size_v<Slots>);
    std::set<std::string> names;
    // insert reports false for a name already seen.
    for (const KernelEntry<Kernels>& entry : entries) EXPECT_TRUE(names.insert(entry.kernel).second) << entry.kernel;
    int slot_number = 0;
    auto expect_one = [&](auto slot) {
        // Value-initialised, so every slot but the one set below is null; an entry claiming this
        // record as ported must be the one for this slot.
        Kernels only{};
        only.*slot = reference.*slot;
        int claimed = 0;
        for (const KernelEntry<Kernels>& entry : entries) claimed += entry.ported(only) ? 1 : 0;
        // slot_number follows the fold's left-to-right order, so it is the slot's position in
        // kSlots.
        EXPECT_EQ(claimed, 1) << "slot " << slot_number;
        ++slot_number;
    };
    std::apply([&](auto... slot) { (expect_one(slot), ...); }, slots);
}

TEST(KernelEntries, CoverEverySlotOnce) {
    ForEachKernelFamily([](auto family) {
        SCOPED_TRACE(family.kName);
        ExpectOneEntryPerSlot(family.kSlots, family.kScalar, family.Entries());
    });
}

// --- The registries ------------------------------------------------------------------

// Whether two kernel sets hold the same function in every slot.
template <typename Kernels, typename Slots>
bool SameKernels(const Kernels& a, const Kernels& b, const Slots& slots) {
    // Compares function pointers, not behaviour, and the && fold stops at the first slot that
    // differs.
    return std::apply([&](auto... slot) { return ((a.*slot == b.*slot) && ...); }, slots);
}

template <typename Registry, typename Kernels, typename Slots>
void ExpectReferenceFirstAndFastestChosen(const Registry& registry, const Slots& slots, const Kernels& scalar,
                                          const Kernels& new_state_kernels) {
    // ASSERT stops here so the row-0 checks below never index an empty registry.
    ASSERT_GE(registry.size(), 1);
    // Compared by address: row 0 must point at the shared scalar instruction set and the scalar
    // kernel record themselves, not equal copies.
    EXPECT_EQ(&registry.isa(0), &pluginkit::kScalarIsa);
    EXPECT_EQ(&registry.registered(0), &scalar);
    EXPECT_TRUE(registry.supported(0));
    EXPECT_TRUE(SameKernels(registry.reference(), scalar, slots));
    // fastest ends at the last supported row, so the test takes the registry's order as slowest to
    // fastest; with no supported variant it stays 0, the reference.
    int fastest = 0;
    for (int row = 1; row < registry.size(); ++row)
        if (registry.supported(row)) fastest = row;
    EXPECT_TRUE(SameKernels(registry.fastest(), registry.kernels(fastest), slots)) << registry.isa(fastest).name;
    // Chosen() is what a new instance or converter runs, so the choice made at construction must
    // match fastest().
    EXPECT_TRUE(SameKernels(new_state_kernels, registry.kernels(fastest), slots)) << registry.isa(fastest).name;
}

TEST(KernelRegistries, StartWithTheReferenceAndNewStatesRunTheFastest) {
    ForEachKernelFamily([](auto family) {
        SCOPED_TRACE(family.kName);
        ExpectReferenceFirstAndFastestChosen(family.Variants(), family.kSlots, family.kScalar, family.Chosen());
    });
}

// A row that ports one slot only, built for each slot in turn: that slot
// resolves to the row's own kernel, every other one to the reference's, and
// the entries see only the ported one as something to check.
bool Always() { return true; }
// Always reports support, so the partial row is usable on any processor.
const pluginkit::InstructionSet kPartialIsa = {"partial", Always};

template <typename Kernels, typename Slots>
void ExpectPartialRowsResolve(const Slots& slots, const Kernels& reference, const Kernels& ported_from,
                              std::span<const KernelEntry<Kernels>> entries) {
    int ported_number = 0;
    auto check_ported = [&](auto ported) {
        Kernels partial{};
        // Only the slot being ported is set; all others stay null, as in a row that ports one
        // kernel.
        partial.*ported = ported_from.*ported;
        const pluginkit::VariantRow<Kernels> rows[] = {{&pluginkit::kScalarIsa, &reference}, {&kPartialIsa, &partial}};
        // Building the registry is what fills the partial row's null slots from the reference row.
        const pluginkit::KernelRegistry registry(rows, slots);
        ASSERT_EQ(registry.size(), 2);
        EXPECT_EQ(&registry.registered(1), &partial);
        int slot_number = 0;
        auto check_slot = [&](auto slot) {
            const bool is_ported = slot_number == ported_number;
            // The resolved row gives the ported kernel in its own slot and the reference's
            // elsewhere.
            EXPECT_EQ(registry.kernels(1).*slot, is_ported ? ported_from.*slot : reference.*slot)
                << "ported slot " << ported_number << ", slot " << slot_number;
            // registered(1) is the row as written, so only the ported slot is non-null there.
            EXPECT_EQ(registry.registered(1).*slot == nullptr, !is_ported) << "slot " << slot_number;
            // Resolution must leave the reference row untouched.
            EXPECT_EQ(registry.kernels(0).*slot, reference.*slot);
            ++slot_number;
        };
        std::apply([&](auto... slot) { (check_slot(slot), ...); }, slots);
        int checked = 0;
        // Exactly one entry must see the partial row as something to check; any other would
        // compare a slot the row does not port.
        for (const KernelEntry<Kernels>& entry : entries) checked += entry.ported(registry.registered(1)) ? 1 : 0;
        EXPECT_EQ(checked, 1) << "ported slot " << ported_number;
        ++ported_number;
    };
    // The outer fold ports each slot in turn; ported_number counts them in kSlots order to match
    // slot_number.
    std::apply([&](auto... slot) { (check_ported(slot), ...); }, slots);
}

TEST(KernelRegistries, NullSlotsOfAPartialRowResolveToTheReference) {
    ForEachKernelFamily([](auto family) {
        SCOPED_TRACE(family.kName);
        ExpectPartialRowsResolve(family.kSlots, family.kScalar, family.kFullVariant, family.Entries());
    });
}

// --- Whole frames -------------------------------------------------------------------

std::string RowName(const pluginkit::InstructionSet& isa) { return isa.name; }

void ExpectSameImages(const std::vector<PixelYC>& got, const std::vector<PixelYC>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    // Images returns the two images back to back, so the first half is the result and the second
    // the other image; pixels are reported within their own image.
    const size_t image_size = want.size() / 2;
    // ASSERT stops at the first differing pixel instead of reporting the rest.
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_TRUE(got[i] == want[i]) << what << ": " << (i < image_size ? "result" : "other image") << " pixel "
                                       << i % image_size << " is " << got[i].y << "," << got[i].cb << "," << got[i].cr
                                       << " instead of " << want[i].y << "," << want[i].cb << "," << want[i].cr;
}

struct SmootherFrame {
    int width, height, pitch, threads;
    velmar::SmootherSettings settings;
};

std::ostream& operator<<(std::ostream& os, const SmootherFrame& c) {
    const velmar::DiffTableSettings& t = c.settings.tables;
    return os << c.width << "x" << c.height << " pitch " << c.pitch << ", " << c.threads << " threads, "
              << (t.guided != 0 ? "guided" : "flux") << ", radius " << t.radius << ", " << c.settings.iterations
              << " iterations, strength " << t.strength << ", threshold " << t.threshold << ", "
              << (t.use_exp != 0 ? "exp" : "rational") << " curve, blur " << t.blur;
}

std::vector<PixelYC> SmoothedImages(const SmootherFrame& c, const LineKernels& kernels) {
    // Padding fills each row past the width and Images returns it, so a write past the width by
    // one kernel set and not the other shows up as a difference.
    yc::testing::PaddedFrame frame(c.width, c.height, c.pitch, yc::testing::kPaddingMarker);
    frame.Load(yc::testing::RandomFrame(c.width, c.height, 5, 2000));
    // A fresh pool per frame with the case's thread count.
    yc::ThreadPool pool(c.threads);
    // 1 is the driver's result on success; 0 would mean the table could not be allocated.
    EXPECT_EQ(SmoothFrame(kernels, c.settings, frame.info(), pool.executor()), 1) << c;
    return frame.Images();
}

class SmootherFrames : public ::testing::TestWithParam<int> {};

TEST_P(SmootherFrames, MatchTheReference) {
    const velmar::LineKernelRegistry& registry = velmar::LineKernelVariants();
    const int row = GetParam();
    if (!registry.supported(row)) GTEST_SKIP() << registry.isa(row).name << " is not supported by this processor";
    // Settings: guided, strength, threshold, radius, use_exp, blur; then iterations.
    const SmootherFrame cases[] = {
        {37, 23, 41, 3, {{0, 100, 60, 3, 1, 100}, 2}},  {37, 23, 39, 2, {{1, 100, 60, 5, 1, 100}, 1}},
        {130, 9, 131, 4, {{1, 100, 60, 2, 1, 100}, 1}}, {5, 17, 7, 8, {{0, 100, 60, 4, 1, 100}, 3}},
        {64, 32, 97, 5, {{1, 100, 60, 1, 1, 100}, 1}},  {23, 31, 23, 1, {{1, 55, 240, 5, 0, 37}, 2}},
        {1, 12, 3, 2, {{0, 73, 1, 3, 0, 1}, 2}},        {29, 1, 30, 3, {{1, 100, 100, 4, 1, 100}, 1}},
    };
    // The cases mix pitches equal to and wider than the width, a single-column and a single-row
    // frame, one to eight threads, guided and flux, and both curves.
    for (const SmootherFrame& c : cases) {
        // Both runs build their frame from the same arguments, so the kernels are the only
        // difference.
        const std::vector<PixelYC> want = SmoothedImages(c, registry.reference());
        const std::vector<PixelYC> got = SmoothedImages(c, registry.kernels(row));
        std::ostringstream what;
        what << registry.isa(row).name << ", " << c;
        ExpectSameImages(got, want, what.str());
    }
}

// The range's end is exclusive, so every row but the reference gets a test, unsupported ones
// included and skipped.
INSTANTIATE_TEST_SUITE_P(velmar, SmootherFrames, ::testing::Range(1, velmar::LineKernelVariants().size()),
                         [](const ::testing::TestParamInfo<int>& row) {
                             // Rows are named by their instruction set, which must therefore be
                             // valid, unique test names.
                             return RowName(velmar::LineKernelVariants().isa(row.param));
                         });

struct DenoiserFrame {
    int width, height, pitch, threads, shifts;
    bool wht;
    int mode;
    int noise;  // of the random frame; large values give coefficients beyond the table
};

std::ostream& operator<<(std::ostream& os, const DenoiserFrame& c) {
    return os << c.width << "x" << c.height << " pitch " << c.pitch << ", " << c.threads << " threads, " << c.shifts
              << " shifts, " << (c.wht ? "WHT" : "DCT") << ", mode " << c.mode << ", noise " << c.noise;
}

std::vector<PixelYC> DenoisedImages(const DenoiserFrame& c, const BlockKernels& kernels) {
    yc::testing::PaddedFrame frame(c.width, c.height, c.pitch, yc::testing::kPaddingMarker);
    frame.Load(yc::testing::RandomFrame(c.width, c.height, 7, c.noise));
    yc::ThreadPool pool(c.threads);
    // Threshold and strength are the same in every case; only mode, shifts and transform vary.
    const tessolve::DenoiserSettings settings = {
        .shrink = {.mode = c.mode, .threshold = 200, .strength = 50}, .shifts = c.shifts, .use_wht = c.wht ? 1 : 0};
    EXPECT_EQ(DenoiseFrame(kernels, settings, frame.info(), pool.executor()), 1) << c;
    return frame.Images();
}

class DenoiserFrames : public ::testing::TestWithParam<int> {};

TEST_P(DenoiserFrames, MatchTheReference) {
    const tessolve::BlockKernelRegistry& registry = tessolve::BlockKernelVariants();
    const int row = GetParam();
    if (!registry.supported(row)) GTEST_SKIP() << registry.isa(row).name << " is not supported by this processor";
    const DenoiserFrame cases[] = {
        {37, 29, 41, 3, 1, true, 1, 2000},    {64, 48, 67, 8, 4, true, 0, 300},    {45, 40, 45, 2, 64, true, 1, 2000},
        {40, 33, 43, 5, 4, true, 1, 30000},   {37, 29, 39, 1, 4, false, 1, 2000},  {64, 48, 71, 8, 64, false, 0, 300},
        {130, 19, 131, 4, 1, false, 1, 2000}, {40, 33, 43, 5, 4, false, 0, 30000}, {17, 16, 17, 3, 64, false, 1, 500},
    };
    // The cases cover 1, 4 and 64 shifts, WHT and DCT, modes 0 and 1, pitches equal to and wider
    // than the width, and noise up to 30000, beyond the shrink table.
    for (const DenoiserFrame& c : cases) {
        const std::vector<PixelYC> want = DenoisedImages(c, registry.reference());
        const std::vector<PixelYC> got = DenoisedImages(c, registry.kernels(row));
        std::ostringstream what;
        what << registry.isa(row).name << ", " << c;
        ExpectSameImages(got, want, what.str());
    }
}

// One test per non-reference row, named by its instruction set.
INSTANTIATE_TEST_SUITE_P(tessolve, DenoiserFrames, ::testing::Range(1, tessolve::BlockKernelVariants().size()),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return RowName(tessolve::BlockKernelVariants().isa(row.param));
                         });

}  // namespace
}  // namespace kernel_check
