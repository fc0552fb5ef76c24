/*
 * Builds one OBS filter source type per built-in filter and routes OBS's callbacks to an Instance
 * that wraps a LiveFilter. Types() and FilterSourceTypes() are built once and kept for the
 * module's life, since the registered infos point into them. Settings are keyed by each control's
 * alias plus kPresetKey. Update turns settings into Configure calls, and FilterVideo filters each
 * frame, with Guarded catching every exception so OBS never sees one.
 */
#include "obs/source_types.h"

#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "host/shift_jis.h"
#include "obs/live_filter.h"
#include "tools/filter_presets.h"

namespace yc::obs_filter {

namespace {

// What one registered type knows of its filter.
struct FilterType {
    const BuiltInFilter* filter;
    std::string id;
    std::string display_name;
    bool radio_checks;  // the check boxes form one group: exactly one is on
};

// The per-source data handed to OBS as void*; the two flags keep each failure and each auto result
// to one log line.
struct Instance {
    LiveFilter live;
    bool reported_failure = false;
    bool reported_choice = false;
};

const std::vector<FilterType>& Types() {
    static const std::vector<FilterType> types = [] {
        std::vector<FilterType> made;
        for (const BuiltInFilter& filter : BuiltInFilters()) {
            const bool radio = (filter.make()->descriptor().flag & kFlagRadioChecks) != 0;
            // The id string lives in this static vector, so the c_str pointer later stored in
            // obs_source_info stays valid.
            made.push_back({&filter, SourceId(filter),
                            std::string(filter.listed_name) + " (" + std::string(filter.name) + ")", radio});
        }
        return made;
    }();
    return types;
}

// A control's name in the dialog: its label, and its alias where they differ.
std::string Description(const pluginkit::Control& row) {
    const std::string label = ShiftJisToUtf8(row.label);
    return label == row.alias ? label : label + " (" + row.alias + ")";
}

std::vector<int32_t> ValuesFrom(const BuiltInFilter& filter, obs_data_t* settings) {
    // One value per control row, in table order, because LiveFilter::Configure maps values to rows
    // by index; check boxes become 0 or 1.
    std::vector<int32_t> values;
    for (const pluginkit::Control& row : filter.controls)
        values.push_back(row.kind == pluginkit::ControlKind::kTrack
                             ? static_cast<int32_t>(obs_data_get_int(settings, row.alias))
                             : (obs_data_get_bool(settings, row.alias) ? 1 : 0));
    return values;
}

std::string NameOf(const Instance* instance) { return std::string(instance->live.filter().name); }

// The empty preset value means manual controls, so only an exact match with kAutoPreset turns auto
// on.
bool IsAuto(obs_data_t* settings) { return std::string(obs_data_get_string(settings, kPresetKey)) == kAutoPreset; }

// Nothing thrown may reach OBS: a failure is logged once per instance and
// the frame passes untouched.
template <typename Body>
void Guarded(Instance* instance, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        // The flag is set on every failure but only the first is logged, so an error that repeats
        // on every frame does not flood the log.
        if (!instance->reported_failure) blog(LOG_WARNING, "[ycfilter] %s: %s", NameOf(instance).c_str(), error.what());
        instance->reported_failure = true;
    } catch (...) {
        if (!instance->reported_failure) blog(LOG_WARNING, "[ycfilter] %s: unknown failure", NameOf(instance).c_str());
        instance->reported_failure = true;
    }
}

// OBS defers the updates of video sources and filters to its video thread,
// which also hands over the frames: the instance is never used from two
// threads at once.
void Update(void* data, obs_data_t* settings) {
    auto* instance = static_cast<Instance*>(data);
    Guarded(instance, [&] {
        instance->live.Configure(ValuesFrom(instance->live.filter(), settings), IsAuto(settings));
        // While a measurement is running, its coming decision is allowed to be logged again.
        if (instance->live.measuring()) instance->reported_choice = false;
    });
}

template <size_t kIndex>
void* Create(obs_data_t* settings, obs_source_t*) {
    // Guards the create functions generated for indices that the catalog does not fill.
    if (kIndex >= Types().size()) return nullptr;
    try {
        auto* instance = new Instance{LiveFilter(*Types()[kIndex].filter)};
        // Update catches its own errors through Guarded, so the catch below sees only failures of
        // building the instance.
        Update(instance, settings);
        return instance;
    } catch (const std::exception& error) {
        blog(LOG_WARNING, "[ycfilter] cannot create %s: %s", Types()[kIndex].id.c_str(), error.what());
        return nullptr;
    }
}

// OBS calls `create` without the type's data, so each type gets a function
// of its own; the catalog has fewer filters than this.
constexpr size_t kMaxTypes = 8;
template <size_t... kIndex>
constexpr std::array<void* (*)(obs_data_t*, obs_source_t*), kMaxTypes> CreateFunctions(std::index_sequence<kIndex...>) {
    return {&Create<kIndex>...};
}
constexpr auto kCreate = CreateFunctions(std::make_index_sequence<kMaxTypes>());

void Destroy(void* data) { delete static_cast<Instance*>(data); }

const char* Name(void* type_data) { return static_cast<const FilterType*>(type_data)->display_name.c_str(); }

// Defaults mirror the control table and leave the preset empty, which selects the manual entry of
// the list.
void Defaults(void* type_data, obs_data_t* settings) {
    const BuiltInFilter& filter = *static_cast<const FilterType*>(type_data)->filter;
    for (const pluginkit::Control& row : filter.controls) {
        if (row.kind == pluginkit::ControlKind::kTrack)
            obs_data_set_default_int(settings, row.alias, row.default_value);
        else
            obs_data_set_default_bool(settings, row.alias, row.default_value != 0);
    }
    obs_data_set_default_string(settings, kPresetKey, "");
}

// Choosing a named preset writes its values into the controls, so that the
// sliders show what runs; "auto" leaves them, as its choice is made later.
bool PresetChosen(void* type_data, obs_properties_t*, obs_property_t*, obs_data_t* settings) {
    const BuiltInFilter& filter = *static_cast<const FilterType*>(type_data)->filter;
    const std::string name = obs_data_get_string(settings, kPresetKey);
    for (const FilterPreset& preset : AllPresets()) {
        if (preset.filter != filter.name || preset.name != name) continue;
        for (const PresetSetting& setting : preset.settings) {
            const std::string alias(setting.alias);
            for (const pluginkit::Control& row : filter.controls) {
                if (alias != row.alias) continue;
                if (row.kind == pluginkit::ControlKind::kTrack)
                    obs_data_set_int(settings, row.alias, setting.value);
                else
                    obs_data_set_bool(settings, row.alias, setting.value != 0);
            }
        }
        return true;
    }
    return false;
}

// Check boxes of a radio group: turning one on turns the others off, and
// turning off the one that was on turns the next one on.
bool RadioCheckChanged(void* type_data, obs_properties_t*, obs_property_t* property, obs_data_t* settings) {
    // Collects the check rows in table order and finds the changed one by alias. Example with
    // checks A, B, C where B was on: turning A on turns B and C off; turning B off leaves none on,
    // so C, the next after B, is turned on; turning C off wraps round to A.
    const BuiltInFilter& filter = *static_cast<const FilterType*>(type_data)->filter;
    const std::string changed = obs_property_name(property);
    std::vector<const pluginkit::Control*> checks;
    size_t changed_index = 0;
    for (const pluginkit::Control& row : filter.controls) {
        if (row.kind != pluginkit::ControlKind::kCheck) continue;
        if (changed == row.alias) changed_index = checks.size();
        checks.push_back(&row);
    }
    // This callback is attached only to check boxes of a radio type, so checks holds at least the
    // changed one and the modulo below never divides by zero.
    const bool on = obs_data_get_bool(settings, checks[changed_index]->alias);
    bool any_on = false;
    for (size_t i = 0; i < checks.size(); ++i) {
        if (i == changed_index) continue;
        // When the changed box went on, every other box goes off; when it went off, the others
        // keep their state.
        const bool keep = !on && obs_data_get_bool(settings, checks[i]->alias);
        any_on |= keep;
        obs_data_set_bool(settings, checks[i]->alias, keep);
    }
    if (!on && !any_on) obs_data_set_bool(settings, checks[(changed_index + 1) % checks.size()]->alias, true);
    return true;
}

std::string Fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

obs_properties_t* Properties(void*, void* type_data) {
    const FilterType& type = *static_cast<const FilterType*>(type_data);
    const BuiltInFilter& filter = *type.filter;
    obs_properties_t* properties = obs_properties_create();

    obs_property_t* presets =
        obs_properties_add_list(properties, kPresetKey, "Preset", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    // The empty value is the manual entry, matching the default set in Defaults and the value
    // IsAuto rejects.
    obs_property_list_add_string(presets, "(the controls below)", "");
    for (const FilterPreset& preset : AllPresets()) {
        if (preset.filter != filter.name) continue;
        const std::string name(preset.name);
        std::string label = name + " (noise sigma " + Fixed1(preset.sigma) + ")";
        obs_property_list_add_string(presets, label.c_str(), name.c_str());
    }
    obs_property_list_add_string(presets, "auto (measured from the picture over a few seconds)", kAutoPreset);
    obs_property_set_long_description(presets,
                                      "A named preset sets the controls below. Auto measures the noise of the "
                                      "picture for about three seconds of content, passing it untouched meanwhile, "
                                      "then runs the preset tuned for it, or leaves a clean source untouched.");
    obs_property_set_modified_callback2(presets, PresetChosen, type_data);

    for (const pluginkit::Control& row : filter.controls) {
        const std::string description = Description(row);
        obs_property_t* property =
            row.kind == pluginkit::ControlKind::kTrack
                ? obs_properties_add_int_slider(properties, row.alias, description.c_str(), row.minimum, row.maximum, 1)
                : obs_properties_add_bool(properties, row.alias, description.c_str());
        obs_property_set_long_description(property, row.meaning);
        // Only types whose descriptor flags radio checks get the mutual exclusion; other check
        // boxes stay independent.
        if (row.kind == pluginkit::ControlKind::kCheck && type.radio_checks)
            obs_property_set_modified_callback2(property, RadioCheckChanged, type_data);
    }
    return properties;
}

// The same frame pointer is always returned, so OBS gets the frame back whether or not it was
// filtered.
obs_source_frame* FilterVideo(void* data, obs_source_frame* frame) {
    auto* instance = static_cast<Instance*>(data);
    Guarded(instance, [&] {
        const bool was_measuring = instance->live.measuring();
        instance->live.Filter(*frame);
        // Compares measuring before and after the call so the log line is written on the one frame
        // that ends the measurement.
        if (was_measuring && !instance->live.measuring() && !instance->reported_choice) {
            const FilterPreset* chosen = instance->live.chosen();
            // The temporary string behind the preset name lives until this full expression ends,
            // so its c_str stays valid during the blog call.
            blog(LOG_INFO, "[ycfilter] %s: noise about sigma %.1f per RGB channel: %s", NameOf(instance).c_str(),
                 instance->live.measured_sigma(),
                 chosen ? ("preset " + std::string(chosen->name)).c_str() : "clean, left untouched");
            instance->reported_choice = true;
        }
    });
    return frame;
}

}  // namespace

std::string SourceId(const BuiltInFilter& filter) { return "ycfilter_" + std::string(filter.name); }

const std::vector<obs_source_info>& FilterSourceTypes() {
    static const std::vector<obs_source_info> infos = [] {
        std::vector<obs_source_info> made;
        const std::vector<FilterType>& types = Types();
        for (size_t i = 0; i < types.size() && i < kMaxTypes; ++i) {
            obs_source_info info{};
            info.id = types[i].id.c_str();
            info.type = OBS_SOURCE_TYPE_FILTER;
            info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
            info.get_name = Name;
            info.create = kCreate[i];
            info.destroy = Destroy;
            info.get_defaults2 = Defaults;
            info.get_properties2 = Properties;
            info.update = Update;
            info.filter_video = FilterVideo;
            info.type_data = const_cast<FilterType*>(&types[i]);
            made.push_back(info);
        }
        return made;
    }();
    return infos;
}

}  // namespace yc::obs_filter
