// The frei0r modules as a host loads them (dlopen, f0r_* only): what they
// declare, how parameters map onto the controls, that frames come out as
// ycfilter's conversion and the filter library make them, that instances do
// not share anything, and that bad input is refused without harm.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "drovane/controls.h"
#include "frame/plugin_heap.h"
#include "frei0r/drovane_filter.h"
#include "frei0r/module.h"
#include "frei0r/tessolve_filter.h"
#include "frei0r/velmar_filter.h"
#include "host/frei0r_parameters.h"
#include "host/thread_pool.h"
#include "tessolve/controls.h"
#include "tessolve/denoiser.h"
#include "tools/control_markdown.h"
#include "tools/media/conversion/colour_conversion.h"
#include "velmar/controls.h"
#include "velmar/smoother.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pluginkit::Control;

// A module's entry points, as a host finds them.
class LoadedModule {
public:
    // The path is FREI0R_MODULE_DIR plus "/<name>.so". RTLD_NOW makes an unresolved symbol fail
    // here rather than on a later call, and RTLD_LOCAL keeps this module's symbols out of the
    // lookup for libraries loaded after it, so the three modules cannot bind to each other. A
    // failed load throws with dlerror's text. All ten entry points are bound before f0r_init runs,
    // so init is never called on a module that then turns out to be missing one.
    explicit LoadedModule(const std::string& name) {
        const std::string path = std::string(FREI0R_MODULE_DIR) + "/" + name + ".so";
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        Bind(init, "f0r_init");
        Bind(deinit, "f0r_deinit");
        Bind(plugin_info, "f0r_get_plugin_info");
        Bind(param_info, "f0r_get_param_info");
        Bind(construct, "f0r_construct");
        Bind(destruct, "f0r_destruct");
        Bind(set_param, "f0r_set_param_value");
        Bind(get_param, "f0r_get_param_value");
        Bind(update, "f0r_update");
        Bind(update2, "f0r_update2");
        init();
    }
    // Runs f0r_deinit before dlclose, the reverse of construction; every Instance made from this
    // module must already have been destructed, or its destruct pointer would point into unmapped
    // code.
    ~LoadedModule() {
        deinit();
        dlclose(handle_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Exposed so tests can dlsym arbitrary names against this exact handle and see what the module
    // exports.
    void* handle() const { return handle_; }

    // Each pointer takes its type from the declaration in frei0r.h, so every call below is checked
    // against the header's signatures.
    decltype(&f0r_init) init;
    decltype(&f0r_deinit) deinit;
    decltype(&f0r_get_plugin_info) plugin_info;
    decltype(&f0r_get_param_info) param_info;
    decltype(&f0r_construct) construct;
    decltype(&f0r_destruct) destruct;
    decltype(&f0r_set_param_value) set_param;
    decltype(&f0r_get_param_value) get_param;
    decltype(&f0r_update) update;
    decltype(&f0r_update2) update2;

private:
    // Casts dlsym's void* to the exact function pointer type of the member it fills; a null result
    // throws with the symbol's name, so a missing entry point fails the load rather than crashing
    // a test.
    template <typename Fn>
    void Bind(Fn& fn, const char* symbol) {
        fn = reinterpret_cast<Fn>(dlsym(handle_, symbol));
        if (fn == nullptr) throw std::runtime_error(std::string("no ") + symbol);
    }
    void* handle_;
};

// Function-local statics: each module is loaded once, on first use, shared by every test in the
// process and unloaded at exit. Any state a test leaves therefore lives in its instances, not in
// these objects.
LoadedModule& Velmar() {
    static LoadedModule module("velmar");
    return module;
}
LoadedModule& Tessolve() {
    static LoadedModule module("tessolve");
    return module;
}
LoadedModule& Drovane() {
    static LoadedModule module("drovane");
    return module;
}

// An instance, destroyed with the test.
class Instance {
public:
    // construct may return null for a size it refuses; the destructor checks for that, and tests
    // assert get() before using the instance.
    Instance(LoadedModule& module, unsigned width, unsigned height)
        : module_(module), instance_(module.construct(width, height)) {}
    ~Instance() {
        if (instance_ != nullptr) module_.destruct(instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    f0r_instance_t get() const { return instance_; }
    // frei0r takes the value by pointer and the index last; the local double only has to live for
    // the call.
    void Set(int index, double value) { module_.set_param(instance_, &value, index); }
    double Get(int index) const {
        // The sentinel shows whether get_param wrote anything: an unknown index must leave -12345
        // in place.
        double value = -12345.0;
        module_.get_param(instance_, &value, index);
        return value;
    }
    // The time argument is 0.0 here; out must already be as large as in, since the module writes a
    // whole frame through the raw pointer.
    void Update(const Bytes& in, Bytes& out) {
        module_.update(instance_, 0.0, reinterpret_cast<const uint32_t*>(in.data()),
                       reinterpret_cast<uint32_t*>(out.data()));
    }

private:
    LoadedModule& module_;
    f0r_instance_t instance_;
};

// Noisy RGBA frames with varying alpha; kept in uint32_t storage so that the
// frame is aligned as frei0r asks.
Bytes NoisyRgba(int width, int height, uint32_t seed) {
    // A fixed seed gives the same frame every time, so the module and the reference see identical
    // input.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    Bytes frame(4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &frame[4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x))];
            // Red rises with x, green falls with y and blue follows x^y, each with up to ±40 noise
            // clamped to a byte; at (0, 0) the base is {60, 200, 40}.
            const int base[3] = {60 + 3 * x, 200 - 2 * y, 40 + (x ^ y) % 150};
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(base[c] + noise(rng), 0, 255));
            // Alpha varies pixel to pixel, e.g. (1, 1) gives 20, so a filter that lost or moved
            // alpha would show.
            p[3] = static_cast<uint8_t>((7 * x + 13 * y) & 255);
        }
    return frame;
}

// Control values as the library reads them from the host's record.
struct Values {
    // Track values and check values in table order, the two lists the host record points at.
    std::vector<int32_t> track;
    std::vector<int32_t> check;
};

// Each double is mapped through ValueOf, exactly as the module maps what set_param receives, and
// lands in the track or check list by the row's kind; doubles needs at least N entries.
template <size_t N>
Values ValuesOf(const std::array<Control, N>& controls, const std::vector<double>& doubles) {
    Values values;
    for (size_t i = 0; i < N; ++i) {
        const int32_t v = yc::frei0r::ValueOf(controls[i], doubles[i]);
        (yc::frei0r::IsTrack(controls[i]) ? values.track : values.check).push_back(v);
    }
    return values;
}

// The frame as ycfilter makes it: its converter for an untagged RGBA
// picture, the library's filter on its own pool, and back with the alpha.
template <typename Library>
Bytes Reference(const Bytes& rgba, int width, int height, Values values) {
    // Untagged RGBA is treated as full range, with the matrix chosen from the height alone; the
    // 720-line frame cases exercise that choice.
    yc::ColourTraits traits;
    traits.format = AV_PIX_FMT_RGBA;
    traits.matrix = yc::MatrixFor(AVCOL_SPC_UNSPECIFIED, height);
    traits.full_range = true;
    yc::ColourConverter converter(traits, width, height);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = width;
    frame->height = height;
    // The buffer's linesize may exceed 4 × width, so rows are copied one at a time rather than as
    // one block.
    EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
    const size_t row = 4 * static_cast<size_t>(width);
    for (int y = 0; y < height; ++y)
        std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], &rgba[y * row], row);
    // The alpha vector is filled by ToHost and read again by FromHost, carrying alpha around the
    // filter, which never sees it.
    yc::YcImage edit(width, height, width), scratch(width, height, width);
    std::vector<uint16_t> alpha;
    converter.ToHost(*frame, edit, &alpha);

    // A zeroed record with only the track and check arrays set; values is held by value here, so
    // the arrays outlive every use below.
    FilterInstance host{};
    host.track = values.track.data();
    host.check = values.check.data();
    using Traits = typename Library::Traits;
    const auto settings = Traits::SettingsFrom(host);
    // The table must be built before FilterFrame and released after it; EnsureTable failing here
    // would mean the reference itself could not run.
    auto state = Traits::NewState();
    EXPECT_TRUE(pluginkit::EnsureTable(&state, settings));
    // One pool thread, so the reference does not depend on how work splits across threads.
    yc::ThreadPool pool(1);
    FrameInfo info{0, edit.data(), scratch.data(), width, height, width};
    // The result is then read through info.edit as the call left it, not from the edit image
    // directly.
    EXPECT_EQ(Traits::FilterFrame(state, settings, &info, pool.executor()), 1);
    pluginkit::ReleaseTable(&state.table);
    const PixelYC* result = info.edit;
    yc::YcImage out(width, height, width);
    // The packed result is loaded into a fresh image and converted back into the same AVFrame,
    // overwriting its input rows, which are no longer needed.
    out.LoadPacked(result);
    converter.FromHost(out, *frame, &alpha);
    Bytes expected(rgba.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(&expected[y * row], frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], row);
    av_frame_free(&frame);
    return expected;
}

// Where two frames first differ, for the failure message.
std::string FirstDifference(const Bytes& a, const Bytes& b, int width) {
    // Byte i belongs to pixel i/4 at x = (i/4) % width, y = (i/4) / width, component i % 4; with
    // width 64, byte 261 is pixel (1, 1), component 1.
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "pixel (" + std::to_string(i / 4 % static_cast<size_t>(width)) + ", " +
                   std::to_string(i / 4 / static_cast<size_t>(width)) + ") component " + std::to_string(i % 4) + ": " +
                   std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return "none";
}

// ---------------------------------------------------------------------------
// What the modules declare.

struct DeclarationCase {
    // module is compared with the name the module reports; load returns the shared module;
    // controls spans the library's control table.
    const char* module;
    LoadedModule& (*load)();
    std::span<const Control> controls;
};

class Declarations : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(Declarations, NameTypeAndOneParameterPerControlRow) {
    const DeclarationCase& c = GetParam();
    LoadedModule& module = c.load();
    // Zeroed so that a field the module fails to fill shows up as a null or zero.
    f0r_plugin_info_t info{};
    module.plugin_info(&info);
    EXPECT_STREQ(info.name, c.module);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    ASSERT_NE(info.explanation, nullptr);
    EXPECT_GT(std::strlen(info.explanation), 20u);
    // One parameter per control row, named by the row's alias: tracks as doubles and check boxes
    // as bools.
    ASSERT_EQ(info.num_params, static_cast<int>(c.controls.size()));
    for (int i = 0; i < info.num_params; ++i) {
        const Control& row = c.controls[static_cast<size_t>(i)];
        f0r_param_info_t param{};
        module.param_info(&param, i);
        EXPECT_STREQ(param.name, row.alias);
        EXPECT_EQ(param.type, yc::frei0r::IsTrack(row) ? F0R_PARAM_DOUBLE : F0R_PARAM_BOOL) << row.alias;
        EXPECT_EQ(std::string(param.explanation), yc::frei0r::Explanation(row));
        EXPECT_NE(std::string(param.explanation).find(row.meaning), std::string::npos);
    }
    // Indices past the parameters leave the record alone.
    for (int bad : {-1, info.num_params, 1000}) {
        f0r_param_info_t param{"untouched", 77, nullptr};
        module.param_info(&param, bad);
        EXPECT_STREQ(param.name, "untouched");
        EXPECT_EQ(param.type, 77);
    }
}

// dlsym on the module's own handle returns null for anything not exported, so each listed name
// must stay out of the dynamic symbol table.
TEST_P(Declarations, OnlyTheEntryPointsAreExported) {
    LoadedModule& module = GetParam().load();
    // Symbols of the libraries inside (the filter, the pool, the C++
    // run-time's own templates) stay hidden.
    for (const char* symbol :
         {"_ZN2yc10ThreadPool3RunEPFviiPvS1_ES1_S1_", "GetFilterTable", "_ZN9pluginkit12HeapAllocateEm",
          "_ZN6velmar11FilterFrameERKNS_13SmootherStateERKNS_"
          "16SmootherSettingsEP9FrameInfoPFiPFviiPvS9_ES9_S9_E"})
        EXPECT_EQ(dlsym(module.handle(), symbol), nullptr) << symbol;
}

// Cases are named after the module, e.g.
// Modules/Declarations.NameTypeAndOneParameterPerControlRow/velmar.
INSTANTIATE_TEST_SUITE_P(Modules, Declarations,
                         ::testing::Values(DeclarationCase{"velmar", Velmar, velmar::kControls},
                                           DeclarationCase{"tessolve", Tessolve, tessolve::kControls},
                                           DeclarationCase{"drovane", Drovane, drovane::kControls}),
                         [](const auto& param_info) { return std::string(param_info.param.module); });

// ---------------------------------------------------------------------------
// The mapping of doubles onto control values.

std::vector<Control> AllControls() {
    // All three tables in one list, so the mapping tests cover every row the modules declare.
    std::vector<Control> all(velmar::kControls.begin(), velmar::kControls.end());
    all.insert(all.end(), tessolve::kControls.begin(), tessolve::kControls.end());
    all.insert(all.end(), drovane::kControls.begin(), drovane::kControls.end());
    return all;
}

// For each integer v in a track's range, v's double must map back to v, and so must anything less
// than half a step away. Using the mapping min + round(d × span), a row 1..5 has span 4: v = 3
// gives d = 0.5; d + 0.499/4 gives round(2.499) = 2, so 3; d + 0.501/4 gives round(2.501) = 3, so
// 4.
TEST(ParameterMapping, EveryValueComesBackFromItsDoubleAndFromTheEdgesOfItsStep) {
    for (const Control& row : AllControls()) {
        const double span = static_cast<double>(row.maximum - row.minimum);
        for (int32_t v = row.minimum; v <= row.maximum; ++v) {
            const double d = yc::frei0r::DoubleOf(row, v);
            EXPECT_GE(d, 0.0);
            EXPECT_LE(d, 1.0);
            EXPECT_EQ(yc::frei0r::ValueOf(row, d), v) << row.alias;
            if (!yc::frei0r::IsTrack(row)) continue;
            // Anything within just under half a step rounds to v.
            EXPECT_EQ(yc::frei0r::ValueOf(row, d + 0.499 / span), v) << row.alias << " " << v;
            // At the ends there is no neighbouring step to round into, so only the inward side is
            // checked.
            if (v > row.minimum) {
                EXPECT_EQ(yc::frei0r::ValueOf(row, d - 0.499 / span), v) << row.alias << " " << v;
            }
            if (v < row.maximum) {
                EXPECT_EQ(yc::frei0r::ValueOf(row, d + 0.501 / span), v + 1) << row.alias << " " << v;
            }
        }
    }
}

struct EdgeCase {
    const char* what;
    double d;
    // Which end of the row, or its default, the edge value must produce.
    enum Expect { kMinimum, kMaximum, kDefault } expect;
};

class ParameterEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ParameterEdges, ClampOrDefault) {
    const EdgeCase& c = GetParam();
    for (const Control& row : AllControls()) {
        // The expected value is picked per row, since each row has its own range and default.
        const int32_t expected = c.expect == EdgeCase::kMinimum   ? row.minimum
                                 : c.expect == EdgeCase::kMaximum ? row.maximum
                                                                  : row.default_value;
        EXPECT_EQ(yc::frei0r::ValueOf(row, c.d), expected) << row.alias;
    }
}

// Out-of-range doubles clamp to the nearer end; a NaN of either sign gives the row's default
// instead of a clamp.
INSTANTIATE_TEST_SUITE_P(
    Values, ParameterEdges,
    ::testing::Values(EdgeCase{"below_zero", -0.5, EdgeCase::kMinimum}, EdgeCase{"zero", 0.0, EdgeCase::kMinimum},
                      EdgeCase{"minus_infinity", -std::numeric_limits<double>::infinity(), EdgeCase::kMinimum},
                      EdgeCase{"one", 1.0, EdgeCase::kMaximum}, EdgeCase{"above_one", 7.0, EdgeCase::kMaximum},
                      EdgeCase{"infinity", std::numeric_limits<double>::infinity(), EdgeCase::kMaximum},
                      EdgeCase{"nan", std::numeric_limits<double>::quiet_NaN(), EdgeCase::kDefault},
                      EdgeCase{"negative_nan", -std::numeric_limits<double>::quiet_NaN(), EdgeCase::kDefault}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(ParameterMapping, CheckBoxesTurnOnAtOneHalf) {
    const Control& row = velmar::kControls[static_cast<size_t>(pluginkit::IndexOf(velmar::kControls, "use-exp")) +
                                           pluginkit::CountOf(velmar::kControls, pluginkit::ControlKind::kTrack)];
    ASSERT_STREQ(row.alias, "use-exp");
    EXPECT_EQ(yc::frei0r::ValueOf(row, 0.4999), 0);
    EXPECT_EQ(yc::frei0r::ValueOf(row, 0.5), 1);
    EXPECT_EQ(yc::frei0r::ValueOf(row, 1.0), 1);
}

// README.md's tables of the parameters (checked against the rows by
// readme_tables) say the same as the mapping.
TEST(ParameterMapping, ReadmeTableRowsGiveRangeMappingAndTheDoubleOfTheDefault) {
    // Track arguments run short name, alias, default, minimum, maximum, meaning: count's default
    // -2 in -4..40 gives d = 2/44 = 0.045454545 and one step of 1/44.
    static constexpr std::array rows = {
        pluginkit::Track("r", "radius", 3, 1, 5, "taps"),
        pluginkit::Check("e", "either", 1, "one or the other"),
        pluginkit::Track("n", "count", -2, -4, 40, "how many"),
        pluginkit::Check("p", "plain", 0, "plainly"),
    };
    // A check box's default becomes d = 1 when on and 0 when off, with no step column.
    EXPECT_EQ(yc::MarkdownFrei0rTable(rows),
              "| parameter | type | values | value from the double d | default | d for the default | one step in d |\n"
              "|---|---|---|---|---|---|---|\n"
              "| `radius` | double | 1..5 | 1 + round(d × 4) | 3 | 0.5 | 1/4 |\n"
              "| `either` | bool | off/on | on when d ≥ 0.5 | on | 1 | — |\n"
              "| `count` | double | -4..40 | -4 + round(d × 44) | -2 | 0.045454545 | 1/44 |\n"
              "| `plain` | bool | off/on | on when d ≥ 0.5 | off | 0 | — |\n");
}

// ---------------------------------------------------------------------------
// Parameters through the module.

TEST(ModuleParameters, DefaultsAreSetAtConstructionAndReportedAsTheirDoubles) {
    // A new instance already holds each row's default and reports exactly its double, with no
    // set_param call.
    struct Case {
        LoadedModule& (*load)();
        std::span<const Control> controls;
    };
    for (const Case& c :
         {Case{Velmar, velmar::kControls}, Case{Tessolve, tessolve::kControls}, Case{Drovane, drovane::kControls}}) {
        const std::span<const Control> controls = c.controls;
        Instance instance(c.load(), 16, 16);
        ASSERT_NE(instance.get(), nullptr);
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ(instance.Get(static_cast<int>(i)), yc::frei0r::DoubleOf(controls[i], controls[i].default_value))
                << controls[i].alias;
    }
}

struct SetCase {
    const char* what;
    double set;
};

class ModuleSetGet : public ::testing::TestWithParam<SetCase> {};

// Every parameter reports the double of the step the value set selects.
TEST_P(ModuleSetGet, ReportsTheStepOfWhatWasSet) {
    // Each velmar parameter in turn is set to the same double; the reported value must equal the
    // double of the step that double selects, compared exactly.
    const SetCase& c = GetParam();
    Instance instance(Velmar(), 16, 16);
    ASSERT_NE(instance.get(), nullptr);
    for (size_t i = 0; i < velmar::kControls.size(); ++i) {
        const Control& row = velmar::kControls[i];
        instance.Set(static_cast<int>(i), c.set);
        EXPECT_EQ(instance.Get(static_cast<int>(i)), yc::frei0r::DoubleOf(row, yc::frei0r::ValueOf(row, c.set)))
            << row.alias;
    }
}

// Covers clamping below and above, both sides of a check box's 0.5 switch point, and NaN falling
// back to the default.
INSTANTIATE_TEST_SUITE_P(Values, ModuleSetGet,
                         ::testing::Values(SetCase{"zero", 0.0}, SetCase{"third", 0.3333},
                                           SetCase{"just_below_half", 0.49}, SetCase{"half", 0.5}, SetCase{"one", 1.0},
                                           SetCase{"negative", -3.0}, SetCase{"above_one", 1.5},
                                           SetCase{"nan", std::numeric_limits<double>::quiet_NaN()}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// Parameter 0 is moved off its default first, so a stray reset to defaults would change the before
// values.
TEST(ModuleParameters, UnknownIndicesAndNullPointersChangeNothing) {
    Instance instance(Velmar(), 16, 16);
    ASSERT_NE(instance.get(), nullptr);
    instance.Set(0, 0.25);
    const int count = static_cast<int>(velmar::kControls.size());
    std::vector<double> before;
    for (int i = 0; i < count; ++i) before.push_back(instance.Get(i));
    // Unknown indices are neither written by set_param nor read into the sentinel by get_param.
    for (int bad : {-1, count, count + 1, 1 << 30}) {
        instance.Set(bad, 0.9);
        EXPECT_EQ(instance.Get(bad), -12345.0) << "an unknown index must not write the value";
    }
    // Null value pointers and a null instance must be ignored; value staying 0.75 shows get_param
    // wrote nothing through it.
    Velmar().set_param(instance.get(), nullptr, 0);
    Velmar().get_param(instance.get(), nullptr, 0);
    double value = 0.75;
    Velmar().set_param(nullptr, &value, 0);
    Velmar().get_param(nullptr, &value, 0);
    EXPECT_EQ(value, 0.75);
    for (int i = 0; i < count; ++i) EXPECT_EQ(instance.Get(i), before[static_cast<size_t>(i)]) << i;
}

// The transform pair of tessolve: exactly one is on whatever is set.
struct RadioCase {
    const char* what;
    std::vector<std::pair<const char*, double>> sets;  // in order
    // Whether fht must read on and dct off after the sets.
    bool wht;
};

class RadioPair : public ::testing::TestWithParam<RadioCase> {};

TEST_P(RadioPair, StaysExclusiveAndTheLastSettingWins) {
    const RadioCase& c = GetParam();
    // Both check boxes are found as track count plus their index among checks; the alias asserts
    // confirm the arithmetic.
    const int fht =
        static_cast<int>(pluginkit::CountOf(tessolve::kControls, pluginkit::ControlKind::kTrack)) + tessolve::kUseWht;
    const int dct =
        static_cast<int>(pluginkit::CountOf(tessolve::kControls, pluginkit::ControlKind::kTrack)) + tessolve::kUseDct;
    ASSERT_STREQ(tessolve::kControls[static_cast<size_t>(fht)].alias, "fht");
    ASSERT_STREQ(tessolve::kControls[static_cast<size_t>(dct)].alias, "dct");
    Instance instance(Tessolve(), 16, 16);
    ASSERT_NE(instance.get(), nullptr);
    // Each set is routed to fht or dct by name, in the listed order.
    for (const auto& [name, value] : c.sets) instance.Set(std::string(name) == "fht" ? fht : dct, value);
    EXPECT_EQ(instance.Get(fht), c.wht ? 1.0 : 0.0);
    EXPECT_EQ(instance.Get(dct), c.wht ? 0.0 : 1.0);
}

// Expectations trace the pair: with nothing set fht is on; setting fht off turns dct on; then
// setting dct off turns fht back on, so both_off_in_order ends on fht. A NaN takes dct's default,
// which leaves fht on.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RadioPair,
    ::testing::Values(
        RadioCase{"nothing_set", {}, true}, RadioCase{"dct_on", {{"dct", 1.0}}, false},
        RadioCase{"fht_off", {{"fht", 0.0}}, false}, RadioCase{"dct_on_then_fht_on", {{"dct", 1}, {"fht", 1}}, true},
        RadioCase{"dct_on_then_dct_off", {{"dct", 1}, {"dct", 0}}, true},
        RadioCase{"fht_off_twice", {{"fht", 0}, {"fht", 0}}, false}, RadioCase{"dct_off_while_off", {{"dct", 0}}, true},
        RadioCase{"both_off_in_order", {{"fht", 0}, {"dct", 0}}, true},
        RadioCase{"both_on_in_order", {{"fht", 1}, {"dct", 1}}, false},
        RadioCase{"nan_is_the_default", {{"dct", 1}, {"dct", std::numeric_limits<double>::quiet_NaN()}}, true}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// ---------------------------------------------------------------------------
// Frames against ycfilter's conversion and the library.

enum class ModuleKind { kVelmar, kTessolve, kDrovane };

struct FrameCase {
    const char* what;
    ModuleKind module;
    int width;
    int height;
    // Doubles handed to set_param in control-table order, the same ones the reference maps with
    // ValuesOf.
    std::vector<double> params;  // one per control row
};

// Gives readable parameter output in gtest's failure messages.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.what << " " << c.width << "x" << c.height; }

class Frames : public ::testing::TestWithParam<FrameCase> {};

// The same doubles are turned into library values here, so module and reference differ only in how
// the values reached the library.
Bytes ReferenceFor(const FrameCase& c, const Bytes& in) {
    switch (c.module) {
        case ModuleKind::kVelmar:
            return Reference<yc::frei0r::VelmarFilter>(in, c.width, c.height, ValuesOf(velmar::kControls, c.params));
        case ModuleKind::kTessolve:
            return Reference<yc::frei0r::TessolveFilter>(in, c.width, c.height,
                                                         ValuesOf(tessolve::kControls, c.params));
        case ModuleKind::kDrovane:
            return Reference<yc::frei0r::DrovaneFilter>(in, c.width, c.height, ValuesOf(drovane::kControls, c.params));
    }
    return {};
}

LoadedModule& ModuleOf(const FrameCase& c) {
    switch (c.module) {
        case ModuleKind::kVelmar: return Velmar();
        case ModuleKind::kTessolve: return Tessolve();
        case ModuleKind::kDrovane: return Drovane();
    }
    return Velmar();
}

// Settings are set once and then two input frames are filtered, each three ways, and every one
// must match the reference bit for bit.
TEST_P(Frames, EqualYcfiltersConversionAroundTheLibraryBitForBit) {
    const FrameCase& c = GetParam();
    LoadedModule& module = ModuleOf(c);
    Instance instance(module, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
    ASSERT_NE(instance.get(), nullptr);
    for (size_t i = 0; i < c.params.size(); ++i) instance.Set(static_cast<int>(i), c.params[i]);
    for (uint32_t seed : {1u, 2u}) {
        const Bytes in = NoisyRgba(c.width, c.height, seed);
        const Bytes expected = ReferenceFor(c, in);
        // A single pixel has no neighbours to be smoothed with.
        if (c.width * c.height > 1) {
            // Without this check, a module that copied input to output would pass whenever the
            // reference happened to equal the input.
            ASSERT_NE(expected, in) << "the settings must change the frame";
        }
        // The output inside a larger buffer whose guard bytes must survive.
        const size_t guard = 64;
        // 64 bytes of 0xA5 on each side; any write outside the frame's bytes changes one of them.
        Bytes buffer(in.size() + 2 * guard, 0xA5);
        Bytes out(in.size(), 0);
        instance.Update(in, out);
        EXPECT_EQ(out, expected) << FirstDifference(out, expected, c.width);
        std::memcpy(buffer.data() + guard, out.data(), out.size());
        // A different time value gives the same frame, and the write must stay within the frame
        // inside the guarded buffer.
        module.update(instance.get(), 1.0, reinterpret_cast<const uint32_t*>(in.data()),
                      reinterpret_cast<uint32_t*>(buffer.data() + guard));
        for (size_t i = 0; i < guard; ++i) {
            ASSERT_EQ(buffer[i], 0xA5) << "written before the frame at " << i;
            ASSERT_EQ(buffer[buffer.size() - 1 - i], 0xA5) << "written after the frame";
        }
        // In place, as some hosts call it, and through f0r_update2.
        Bytes in_place = in;
        // Input and output are the same buffer here, with f0r_update2's extra inputs null.
        module.update2(instance.get(), 2.0, reinterpret_cast<const uint32_t*>(in_place.data()), nullptr, nullptr,
                       reinterpret_cast<uint32_t*>(in_place.data()));
        EXPECT_EQ(in_place, expected) << FirstDifference(in_place, expected, c.width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Frames,
    ::testing::Values(
        FrameCase{"velmar_flux", ModuleKind::kVelmar, 64, 48, {0.8, 0.25, 1.0 / 9, 0.25, 0.6, 1.0, 0.0}},
        FrameCase{"velmar_guided_rational", ModuleKind::kVelmar, 40, 32, {1.0, 0.7, 0.0, 0.75, 0.3, 0.0, 1.0}},
        FrameCase{"velmar_odd_size", ModuleKind::kVelmar, 37, 23, {0.9, 0.4, 2.0 / 9, 0.0, 1.0, 1.0, 0.0}},
        FrameCase{"velmar_one_pixel", ModuleKind::kVelmar, 1, 1, {1.0, 1.0, 1.0, 1.0, 1.0, 0.0, 1.0}},
        FrameCase{"velmar_720_lines_bt709", ModuleKind::kVelmar, 128, 720, {0.7, 0.3, 0.0, 0.5, 1.0, 1.0, 0.0}},
        FrameCase{"tessolve_wht", ModuleKind::kTessolve, 64, 48, {5.0 / 63, 300.0 / 1500, 80.0 / 1500, 1.0, 1.0, 0.0}},
        FrameCase{"tessolve_dct_soft", ModuleKind::kTessolve, 48, 40, {8.0 / 63, 0.0, 30.0 / 1500, 0.0, 0.0, 1.0}},
        FrameCase{
            "tessolve_odd_size", ModuleKind::kTessolve, 29, 19, {3.0 / 63, 100.0 / 1500, 60.0 / 1500, 1.0, 1.0, 0.0}},
        FrameCase{"tessolve_720_lines_bt709",
                  ModuleKind::kTessolve,
                  64,
                  720,
                  {2.0 / 63, 300.0 / 1500, 70.0 / 1500, 1.0, 0.0, 1.0}},
        FrameCase{"drovane_wiener", ModuleKind::kDrovane, 64, 48, {200.0 / 500, 7.0 / 63, 17.0 / 50, 1.0}},
        FrameCase{"drovane_hard_only", ModuleKind::kDrovane, 48, 40, {350.0 / 500, 4.0 / 63, 0.5, 0.0}},
        FrameCase{"drovane_odd_size", ModuleKind::kDrovane, 29, 19, {120.0 / 500, 15.0 / 63, 0.34, 1.0}},
        FrameCase{"drovane_one_pixel", ModuleKind::kDrovane, 1, 1, {1.0, 0.0, 0.34, 1.0}},
        FrameCase{"drovane_720_lines_bt709", ModuleKind::kDrovane, 16, 720, {150.0 / 500, 2.0 / 63, 0.34, 1.0}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// Settings changed after a frame must take effect on the next one, as if on a fresh instance.
TEST(FramesAfterAChange, EqualAFreshInstanceWithTheNewSettings) {
    // Per module: the settings of the first frame, then those of the second.
    const std::pair<FrameCase, FrameCase> changes[] = {
        {FrameCase{"velmar", ModuleKind::kVelmar, 48, 32, {0.8, 0.25, 0.0, 0.25, 0.6, 1.0, 0.0}},
         FrameCase{"velmar", ModuleKind::kVelmar, 48, 32, {1.0, 0.6, 1.0 / 9, 0.5, 0.2, 0.0, 1.0}}},
        {FrameCase{"tessolve", ModuleKind::kTessolve, 48, 32, {3.0 / 63, 0.1, 0.05, 1.0, 1.0, 0.0}},
         FrameCase{"tessolve", ModuleKind::kTessolve, 48, 32, {6.0 / 63, 0.3, 0.02, 0.0, 0.0, 1.0}}},
        {FrameCase{"drovane", ModuleKind::kDrovane, 48, 32, {0.2, 3.0 / 63, 0.34, 1.0}},
         FrameCase{"drovane", ModuleKind::kDrovane, 48, 32, {0.5, 3.0 / 63, 0.6, 0.0}}},
    };
    for (const auto& [first, second] : changes) {
        Instance instance(ModuleOf(first), 48, 32);
        ASSERT_NE(instance.get(), nullptr);
        const Bytes in = NoisyRgba(48, 32, 9);
        Bytes out(in.size());
        for (size_t i = 0; i < first.params.size(); ++i) instance.Set(static_cast<int>(i), first.params[i]);
        instance.Update(in, out);
        EXPECT_EQ(out, ReferenceFor(first, in)) << first.what;
        for (size_t i = 0; i < second.params.size(); ++i) instance.Set(static_cast<int>(i), second.params[i]);
        instance.Update(in, out);
        const Bytes expected = ReferenceFor(second, in);
        // The two settings must really differ in effect, or a module ignoring the change would
        // still pass.
        EXPECT_NE(expected, ReferenceFor(first, in)) << first.what << ": the change must show";
        EXPECT_EQ(out, expected) << first.what << ": " << FirstDifference(out, expected, 48);
    }
}

// ---------------------------------------------------------------------------
// Two instances with different settings, each filtering on its own thread.

TEST(Concurrency, TwoInstancesAtOnceGiveWhatEachGivesAlone) {
    // A module and its doubles; the mixed pair runs two different modules at once.
    struct Side {
        LoadedModule& module;
        std::vector<double> params;
    };
    const Side sides[2] = {{Velmar(), {0.9, 0.3, 1.0 / 9, 0.5, 0.7, 1.0, 1.0}},
                           {Velmar(), {0.5, 0.8, 0.0, 1.0, 0.2, 0.0, 0.0}}};
    const Side mixed[2] = {sides[0], {Tessolve(), {6.0 / 63, 0.2, 0.05, 0.0, 0.0, 1.0}}};
    constexpr int kWidth = 160, kHeight = 120, kFrames = 3, kRounds = 4;
    std::vector<Bytes> inputs;
    // Three inputs, seeded 40, 41 and 42.
    for (int f = 0; f < kFrames; ++f) inputs.push_back(NoisyRgba(kWidth, kHeight, 40u + static_cast<uint32_t>(f)));

    for (const Side* pair : {sides, mixed}) {
        // Each side's results alone, one instance at a time, are the baseline for the run on two
        // threads.
        std::vector<Bytes> alone[2];
        for (int s = 0; s < 2; ++s) {
            Instance instance(pair[s].module, kWidth, kHeight);
            for (size_t i = 0; i < pair[s].params.size(); ++i) instance.Set(static_cast<int>(i), pair[s].params[i]);
            for (const Bytes& in : inputs) {
                Bytes out(in.size());
                instance.Update(in, out);
                alone[s].push_back(out);
            }
        }
        ASSERT_NE(alone[0], alone[1]) << "the two settings must differ in effect";
        std::vector<Bytes> together[2];
        {
            // Fresh instances for the threaded run; the block makes the threads join before a and
            // b are destructed.
            Instance a(pair[0].module, kWidth, kHeight), b(pair[1].module, kWidth, kHeight);
            Instance* instances[2] = {&a, &b};
            std::vector<std::thread> threads;
            for (int s = 0; s < 2; ++s)
                threads.emplace_back([&, s] {
                    // Each thread sets its own instance's parameters, then filters four rounds of
                    // the three frames, so frame k must equal alone[k % 3].
                    for (size_t i = 0; i < pair[s].params.size(); ++i)
                        instances[s]->Set(static_cast<int>(i), pair[s].params[i]);
                    for (int round = 0; round < kRounds; ++round)
                        for (const Bytes& in : inputs) {
                            Bytes out(in.size());
                            instances[s]->Update(in, out);
                            together[s].push_back(std::move(out));
                        }
                });
            for (auto& thread : threads) thread.join();
        }
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(together[s].size(), static_cast<size_t>(kRounds * kFrames));
            for (size_t k = 0; k < together[s].size(); ++k)
                EXPECT_EQ(together[s][k], alone[s][k % kFrames]) << "instance " << s << ", frame " << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Bad input: refused or passed through, never a crash or a stray write.

struct SizeCase {
    unsigned width;
    unsigned height;
    // Whether construct must return an instance for this size.
    bool accepted;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << (c.accepted ? " accepted" : " refused");
}

class Sizes : public ::testing::TestWithParam<SizeCase> {};

// Construct must accept or refuse as the table says, for velmar and for tessolve.
TEST_P(Sizes, ConstructAcceptsWhatItCanFilter) {
    const SizeCase& c = GetParam();
    for (LoadedModule* module : {&Velmar(), &Tessolve()}) {
        f0r_instance_t instance = module->construct(c.width, c.height);
        EXPECT_EQ(instance != nullptr, c.accepted) << c.width << "x" << c.height;
        if (instance == nullptr) continue;
        // Small accepted sizes also filter, within their frame.
        if (uint64_t{c.width} * c.height <= 4096) {
            const Bytes in = NoisyRgba(static_cast<int>(c.width), static_cast<int>(c.height), 3);
            const size_t guard = 32;
            // 32 guard bytes of 0x5C on each side of the frame.
            Bytes buffer(in.size() + 2 * guard, 0x5C);
            module->update(instance, 0.0, reinterpret_cast<const uint32_t*>(in.data()),
                           reinterpret_cast<uint32_t*>(buffer.data() + guard));
            for (size_t i = 0; i < guard; ++i) {
                EXPECT_EQ(buffer[i], 0x5C);
                EXPECT_EQ(buffer[buffer.size() - 1 - i], 0x5C);
            }
            // Alpha, every fourth byte from byte 3, must come out as it went in.
            for (size_t i = 3; i < in.size(); i += 4) EXPECT_EQ(buffer[guard + i], in[i]) << "alpha at " << i;
        }
        module->destruct(instance);
    }
}

// Zero in either dimension is refused; the rows bracket edges such as 32768 × 1 accepted and 32769
// × 1 refused.
INSTANTIATE_TEST_SUITE_P(Table, Sizes,
                         ::testing::Values(SizeCase{0, 0, false}, SizeCase{0, 16, false}, SizeCase{16, 0, false},
                                           SizeCase{1, 1, true}, SizeCase{1, 9, true}, SizeCase{7, 1, true},
                                           SizeCase{13, 11, true}, SizeCase{32768, 1, true}, SizeCase{32769, 1, false},
                                           SizeCase{1, 40000, false}, SizeCase{8192, 8193, false},
                                           SizeCase{0xFFFFFFFFu, 0xFFFFFFFFu, false}));

// Each null argument must be ignored without writing or crashing, and the instance must still
// filter afterwards.
TEST(NullFrames, LeaveTheOutputAloneOrAreIgnored) {
    for (LoadedModule* module : {&Velmar(), &Tessolve()}) {
        Instance instance(*module, 24, 16);
        ASSERT_NE(instance.get(), nullptr);
        const Bytes in = NoisyRgba(24, 16, 5);
        Bytes out(in.size(), 0x33);
        // With a null input the output buffer keeps its 0x33 fill.
        module->update(instance.get(), 0.0, nullptr, reinterpret_cast<uint32_t*>(out.data()));
        EXPECT_EQ(out, Bytes(in.size(), 0x33)) << "a null input leaves the output untouched";
        module->update(instance.get(), 0.0, reinterpret_cast<const uint32_t*>(in.data()), nullptr);
        module->update(nullptr, 0.0, reinterpret_cast<const uint32_t*>(in.data()),
                       reinterpret_cast<uint32_t*>(out.data()));
        EXPECT_EQ(out, Bytes(in.size(), 0x33)) << "a null instance writes nothing";
        // Calls with only nulls must simply return, however many arguments are null.
        module->update2(nullptr, 0.0, nullptr, nullptr, nullptr, nullptr);
        module->destruct(nullptr);
        module->plugin_info(nullptr);
        module->param_info(nullptr, 0);
        // The instance still filters afterwards.
        instance.Update(in, out);
        EXPECT_NE(out, Bytes(in.size(), 0x33));
    }
}

// When the table cannot be allocated, the input is passed through; the next
// frame tries again. (In-process: the heap seam is not reachable through
// the loaded module.)
template <typename Filter>
void CheckAllocationFailure() {
    using Module = yc::frei0r::Module<Filter>;
    // Uses the filter's Module template in this process, so the heap seam below reaches the same
    // allocator the filter uses.
    f0r_instance_t instance = Module::Construct(32, 24);
    ASSERT_NE(instance, nullptr);
    const Bytes in = NoisyRgba(32, 24, 8);
    Bytes out(in.size(), 0);
    // The seam is set to 1 for this update only and back to 0 straight after, so no later
    // allocation in the test fails.
    pluginkit::FailHeapAllocationAt(1);
    Module::Update(instance, reinterpret_cast<const uint32_t*>(in.data()), reinterpret_cast<uint32_t*>(out.data()));
    pluginkit::FailHeapAllocationAt(0);
    // With no table the output is an exact copy of the input.
    EXPECT_EQ(out, in) << Filter::kName << ": without a table the frame passes through unchanged";
    Module::Update(instance, reinterpret_cast<const uint32_t*>(in.data()), reinterpret_cast<uint32_t*>(out.data()));
    // The instance did not keep the failure: the next update builds the table and filters.
    EXPECT_NE(out, in) << Filter::kName << ": the next frame is filtered";
    Module::Destruct(instance);
}

// Covers velmar and tessolve.
TEST(AllocationFailure, PassesTheInputThrough) {
    CheckAllocationFailure<yc::frei0r::VelmarFilter>();
    CheckAllocationFailure<yc::frei0r::TessolveFilter>();
}

}  // namespace
