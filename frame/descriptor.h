// A plug-in's descriptor, made from its control table: the host's parallel
// arrays of labels, defaults and ranges are columns of the table.
#pragma once

#include <cstdint>

#include "frame/control_table.h"
#include "frame/host_contract.h"

namespace pluginkit {

// kControls is a reference to a static constant table. Each table gets its own instantiation,
// whose static columns outlive every descriptor that points into them.
template <const auto& kControls>
struct DescriptorColumns {
    // Both counts are computed at compile time and size the columns below, so Column fills each
    // array exactly.
    static constexpr size_t kTracks = CountOf(kControls, ControlKind::kTrack);
    static constexpr size_t kChecks = CountOf(kControls, ControlKind::kCheck);
    // Each column lists one field of every control of that kind, in table order, which is the
    // host's index order.
    static constexpr auto track_labels = Column<kTracks>(kControls, ControlKind::kTrack, &Control::label);
    static constexpr auto track_defaults = Column<kTracks>(kControls, ControlKind::kTrack, &Control::default_value);
    static constexpr auto track_minima = Column<kTracks>(kControls, ControlKind::kTrack, &Control::minimum);
    static constexpr auto track_maxima = Column<kTracks>(kControls, ControlKind::kTrack, &Control::maximum);
    static constexpr auto check_labels = Column<kChecks>(kControls, ControlKind::kCheck, &Control::label);
    static constexpr auto check_defaults = Column<kChecks>(kControls, ControlKind::kCheck, &Control::default_value);
};

struct DescriptorCallbacks {
    ProcessFrameFn process_frame;
    OnSettingsChangedFn on_settings_changed;
    OnHostMessageFn on_host_message;
};

// The returned descriptor holds pointers into DescriptorColumns' static arrays. Copying it keeps
// those pointers valid, because the arrays are never freed.
template <const auto& kControls>
constexpr FilterDescriptor MakeDescriptor(uint32_t flag, const char* name, const char* information,
                                          DescriptorCallbacks callbacks) {
    using Columns = DescriptorColumns<kControls>;
    // Value-initialised, so every reserved word and any field not set below is zero.
    FilterDescriptor descriptor{};
    descriptor.flag = flag;
    descriptor.name = name;
    // The counts are narrowed to the host's int32 fields. Tables stay far below that range.
    descriptor.track_count = static_cast<int32_t>(Columns::kTracks);
    descriptor.track_labels = Columns::track_labels.data();
    descriptor.track_defaults = Columns::track_defaults.data();
    descriptor.track_minima = Columns::track_minima.data();
    descriptor.track_maxima = Columns::track_maxima.data();
    descriptor.check_count = static_cast<int32_t>(Columns::kChecks);
    descriptor.check_labels = Columns::check_labels.data();
    descriptor.check_defaults = Columns::check_defaults.data();
    // The three callbacks come from the caller, so the descriptor carries no knowledge of the
    // plug-in's own functions.
    descriptor.process_frame = callbacks.process_frame;
    descriptor.on_settings_changed = callbacks.on_settings_changed;
    descriptor.on_host_message = callbacks.on_host_message;
    // Stored as given. The flag that announces this text to the host is whatever the caller passed
    // in.
    descriptor.information = information;
    return descriptor;
}

}  // namespace pluginkit
