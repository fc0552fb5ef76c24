// A frei0r filter module over one of the filter libraries: the instance
// (settings, table, thread pool, working images), the parameters made from
// the filter's control rows, and RGBA8888 frames converted to the working
// image and back around the library's FilterFrame.
//
// Defined behaviour for what a host may get wrong:
// - f0r_construct refuses (returns null) a zero size, a side over 32768 or
//   more than 2^26 pixels, and a size whose memory cannot be had. Sizes that
//   are not multiples of 8 are filtered like any other.
// - f0r_update with a null instance or output does nothing; with a null
//   input it leaves the output untouched. When filtering is impossible (the
//   table cannot be allocated, or the library reports missing memory) the
//   input is copied to the output unchanged.
// - Parameter calls with a null instance or value, or an unknown index, are
//   ignored.
#pragma once

extern "C" {
#include <frei0r.h>
}

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "frame/control_table.h"
#include "frame/host_contract.h"
#include "frame/lookup_table.h"
#include "frame/radio_checks.h"
#include "frei0r/rgba_conversion.h"
#include "host/frei0r_parameters.h"
#include "host/thread_pool.h"

namespace yc::frei0r {

// The largest frame a module takes, as ycfilter's limits.
inline constexpr unsigned kMaxSide = 32768;
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// A pool of ycfilter's default thread count for the size; one thread (the
// caller's own) if no more can be started; null if not even that.
std::unique_ptr<ThreadPool> MakePool(int width, int height);

// `Filter` supplies the module's kName and kExplanation, and Traits: the
// plug-in's traits record, which does the rest.
template <typename Filter>
class Module {
public:
    using Traits = typename Filter::Traits;
    static constexpr auto& kControls = Traits::kControls;
    static constexpr int kParams = static_cast<int>(kControls.size());
    static constexpr size_t kTracks = pluginkit::CountOf(kControls, pluginkit::ControlKind::kTrack);
    static constexpr size_t kChecks = pluginkit::CountOf(kControls, pluginkit::ControlKind::kCheck);

    static void Info(f0r_plugin_info_t* info) {
        if (info == nullptr) return;
        info->name = Filter::kName;
        info->author = "ycfilters";
        info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
        info->color_model = F0R_COLOR_MODEL_RGBA8888;
        info->frei0r_version = FREI0R_MAJOR_VERSION;
        info->major_version = 0;
        info->minor_version = 1;
        info->num_params = kParams;
        info->explanation = Filter::kExplanation;
    }

    static void ParamInfo(f0r_param_info_t* info, int index) {
        if (info == nullptr || index < 0 || index >= kParams) return;
        const pluginkit::Control& row = kControls[static_cast<size_t>(index)];
        info->name = row.alias;
        info->type = IsTrack(row) ? F0R_PARAM_DOUBLE : F0R_PARAM_BOOL;
        info->explanation = Explanations()[static_cast<size_t>(index)].c_str();
    }

    static f0r_instance_t Construct(unsigned width, unsigned height) {
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || uint64_t{width} * height > kMaxPixels)
            return nullptr;
        try {
            return new Instance(static_cast<int>(width), static_cast<int>(height));
        } catch (...) {
            return nullptr;
        }
    }

    static void Destruct(f0r_instance_t instance) { delete static_cast<Instance*>(instance); }

    static void SetParam(f0r_instance_t instance, f0r_param_t param, int index) {
        if (instance == nullptr || param == nullptr || index < 0 || index >= kParams) return;
        static_cast<Instance*>(instance)->Set(index, *static_cast<const double*>(param));
    }

    // Reports the double that stands for the value in force (DoubleOf): what
    // was set, moved to its step.
    static void GetParam(f0r_instance_t instance, f0r_param_t param, int index) {
        if (instance == nullptr || param == nullptr || index < 0 || index >= kParams) return;
        *static_cast<double*>(param) = static_cast<const Instance*>(instance)->Get(index);
    }

    static void Update(f0r_instance_t instance, const uint32_t* in, uint32_t* out) {
        if (instance == nullptr || in == nullptr || out == nullptr) return;
        static_cast<Instance*>(instance)->Update(reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(out));
    }

private:
    // Position of each row among the controls of its kind: the index into
    // the track or check values.
    static constexpr std::array<int, kControls.size()> kHostIndex = [] {
        std::array<int, kControls.size()> index{};
        int count[2] = {0, 0};
        for (size_t i = 0; i < kControls.size(); ++i) index[i] = count[static_cast<int>(kControls[i].kind)]++;
        return index;
    }();

    static const std::array<std::string, kControls.size()>& Explanations() {
        static const std::array<std::string, kControls.size()> texts = [] {
            std::array<std::string, kControls.size()> t;
            for (size_t i = 0; i < kControls.size(); ++i) t[i] = Explanation(kControls[i]);
            return t;
        }();
        return texts;
    }

    class Instance {
    public:
        Instance(int width, int height)
            : width_(width),
              height_(height),
              state_(Traits::NewState()),
              pool_(MakePool(width, height)),
              converter_(width, height, pool_ ? pool_->size() : 1),
              edit_(static_cast<size_t>(width) * static_cast<size_t>(height)),
              scratch_(edit_.size()) {
            if (!pool_) throw std::bad_alloc();
            for (size_t i = 0; i < kControls.size(); ++i) Value(i) = kControls[i].default_value;
        }
        ~Instance() { pluginkit::ReleaseTable(&state_.table); }
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        void Set(int index, double d) {
            const size_t row = static_cast<size_t>(index);
            const int32_t value = ValueOf(kControls[row], d);
            if (IsTrack(kControls[row]) || !Traits::kRadioChecks) {
                changed_ |= Value(row) != value;
                Value(row) = value;
                return;
            }
            changed_ |= pluginkit::SetRadioCheck(check_.data(), kChecks, static_cast<size_t>(kHostIndex[row]), value);
        }

        double Get(int index) const {
            const size_t row = static_cast<size_t>(index);
            const size_t i = static_cast<size_t>(kHostIndex[row]);
            return DoubleOf(kControls[row], IsTrack(kControls[row]) ? track_[i] : check_[i]);
        }

        void Update(const uint8_t* in, uint8_t* out) {
            FilterInstance host{};
            host.track = track_.data();
            host.check = check_.data();
            const typename Traits::Settings settings = Traits::SettingsFrom(host);
            if (changed_) {
                pluginkit::RebuildTable(&state_, settings);
                changed_ = false;
            }
            const size_t bytes = 4 * edit_.size();
            if (!pluginkit::EnsureTable(&state_, settings)) {
                if (in != out) std::memmove(out, in, bytes);
                return;
            }
            converter_.ToHost(in, edit_.data(), width_, *pool_);
            FrameInfo frame{};
            frame.edit = edit_.data();
            frame.scratch = scratch_.data();
            frame.width = width_;
            frame.height = height_;
            frame.pitch = width_;
            if (Traits::FilterFrame(state_, settings, &frame, pool_->executor()) == 0) {
                if (in != out) std::memmove(out, in, bytes);
                return;
            }
            converter_.FromHost(frame.edit, width_, in, out, *pool_);
        }

    private:
        int32_t& Value(size_t row) {
            const size_t i = static_cast<size_t>(kHostIndex[row]);
            return IsTrack(kControls[row]) ? track_[i] : check_[i];
        }

        int width_;
        int height_;
        // One spare element each, so that neither array is empty.
        std::array<int32_t, kTracks + 1> track_{};
        std::array<int32_t, kChecks + 1> check_{};
        bool changed_ = false;
        typename Traits::State state_;
        std::unique_ptr<ThreadPool> pool_;
        RgbaConverter converter_;
        std::vector<PixelYC> edit_;
        std::vector<PixelYC> scratch_;
    };
};

}  // namespace yc::frei0r

// The module's entry points, all forwarding to Module<Filter>: each module's
// source says this once.
#define YC_FREI0R_ENTRY_POINTS(Filter)                                                                          \
    extern "C" {                                                                                                \
    FRAME_EXPORT int f0r_init() { return 1; }                                                                   \
    FRAME_EXPORT void f0r_deinit() {}                                                                           \
    FRAME_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) { yc::frei0r::Module<Filter>::Info(info); }  \
    FRAME_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {                                   \
        yc::frei0r::Module<Filter>::ParamInfo(info, index);                                                     \
    }                                                                                                           \
    FRAME_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {                        \
        return yc::frei0r::Module<Filter>::Construct(width, height);                                            \
    }                                                                                                           \
    FRAME_EXPORT void f0r_destruct(f0r_instance_t instance) { yc::frei0r::Module<Filter>::Destruct(instance); } \
    FRAME_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {              \
        yc::frei0r::Module<Filter>::SetParam(instance, param, index);                                           \
    }                                                                                                           \
    FRAME_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {              \
        yc::frei0r::Module<Filter>::GetParam(instance, param, index);                                           \
    }                                                                                                           \
    FRAME_EXPORT void f0r_update(f0r_instance_t instance, double, const uint32_t* in, uint32_t* out) {          \
        yc::frei0r::Module<Filter>::Update(instance, in, out);                                                  \
    }                                                                                                           \
    FRAME_EXPORT void f0r_update2(f0r_instance_t instance, double, const uint32_t* in, const uint32_t*,         \
                                  const uint32_t*, uint32_t* out) {                                             \
        yc::frei0r::Module<Filter>::Update(instance, in, out);                                                  \
    }                                                                                                           \
    }
