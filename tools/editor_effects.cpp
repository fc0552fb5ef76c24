/*
 * Generates each built-in filter's editor files from its control table: a Kdenlive effect XML and
 * preset JSON, and a Shotcut metadata QML and panel QML. Every file stores values through
 * frei0r::IsTrack and frei0r::DoubleOf, so each editor holds the same double the module reads.
 * When RadioPairOf finds a two-member radio group, it becomes a single choice in every file.
 * Presets come from AllPresets, matched to the filter by name. EditorFiles pairs each text with
 * its path, and WithKdenliveCategory adds the filters to Kdenlive's category file.
 */
#include "tools/editor_effects.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "host/frei0r_parameters.h"
#include "tools/filter_presets.h"

namespace yc {

namespace {

using pluginkit::Control;

// Escapes &, <, > and " for XML element text and double-quoted attributes. Other characters,
// including apostrophes, pass through unchanged.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// `text` as a single-quoted QML / JavaScript string.
std::string Quoted(std::string_view text) {
    // Escapes quotes and backslashes with a backslash: it's becomes 'it\'s'. Other characters are
    // not escaped.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string Capitalised(std::string_view text) {
    std::string out(text);
    // Only the first byte is uppercased. It goes through unsigned char because std::toupper needs
    // a value representable as unsigned char.
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// A label that is printable ASCII is shown as it is; others (Shift_JIS) are
// replaced by the alias.
std::string ShownLabel(const Control& control) {
    // Any byte below 0x20 or above 0x7e switches to DisplayName, so one non-ASCII byte replaces
    // the whole label with the alias.
    for (const char* c = control.label; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7e) return DisplayName(control);
    return control.label;
}

// The check boxes of a radio group with two members become one choice, set
// through the second box: on selects it, off hands the group back to the
// first (the modules' radio rule). Larger groups stay check boxes.
struct RadioPair {
    const Control* first = nullptr;
    const Control* second = nullptr;
};

RadioPair RadioPairOf(const BuiltInFilter& filter) {
    // Returns an empty pair unless the filter sets radio_checks and has exactly two non-track
    // controls. first and second follow the control table's order, and the pointers point into
    // filter.controls.
    if (!filter.radio_checks) return {};
    std::vector<const Control*> checks;
    for (const Control& control : filter.controls)
        if (!frei0r::IsTrack(control)) checks.push_back(&control);
    if (checks.size() != 2) return {};
    return {checks[0], checks[1]};
}

std::string ChoiceName(const RadioPair& pair) { return ShownLabel(*pair.first) + " / " + ShownLabel(*pair.second); }

std::vector<const FilterPreset*> PresetsOf(const BuiltInFilter& filter) {
    std::vector<const FilterPreset*> presets;
    // Presets are kept in AllPresets order, which sets their order in the Kdenlive JSON and the
    // Shotcut panel.
    for (const FilterPreset& preset : AllPresets())
        if (preset.filter == filter.name) presets.push_back(&preset);
    return presets;
}

// The control's value under the preset (its default where the preset does
// not set it).
int32_t PresetValue(const FilterPreset& preset, const Control& control) {
    // The first setting with a matching alias wins.
    for (const PresetSetting& setting : preset.settings)
        if (setting.alias == control.alias) return setting.value;
    return control.default_value;
}

// Capitalises the first letter and turns hyphens into spaces: "soft-skin" becomes "Soft skin".
// DisplayName does the same to an alias.
std::string PresetTitle(const FilterPreset& preset) {
    std::string title = Capitalised(preset.name);
    for (char& c : title)
        if (c == '-') c = ' ';
    return title;
}

}  // namespace

// For example, filter name "velmar" gives the MLT service "frei0r.velmar", which every file uses
// to name the effect.
std::string Frei0rService(const BuiltInFilter& filter) { return "frei0r." + std::string(filter.name); }

std::string DisplayName(const Control& control) {
    std::string name = Capitalised(control.alias);
    for (char& c : name)
        if (c == '-') c = ' ';
    return name;
}

std::string DoubleText(double value) {
    char text[32];
    // std::to_chars without a precision writes the shortest text that reads back to the same
    // double, so the QML holds the exact value DoubleOf gave.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string KdenliveNumber(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 1.0 prints as "1" and 0.5 as
    // "0.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string KdenliveName(const BuiltInFilter& filter) {
    return std::string(filter.listed_name) + " " + std::string(filter.kind);
}

// In the Kdenlive effect XML, the first radio member gets no parameter of its own. The second
// becomes a 0/1 list shown with both labels, so choosing the second label sets it to 1. Tracks
// become lists, and other check boxes become bools.
std::string KdenliveEffect(const BuiltInFilter& filter) {
    const std::string service = Frei0rService(filter);
    const RadioPair pair = RadioPairOf(filter);
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n";
    xml += "<!-- Written by editor_effects from the filter's control table: edit that, not this. -->\n";
    xml += "<effect tag=\"" + service + "\" id=\"" + service + "\">\n";
    // Kdenlive searches names and ids only, so the name says what it is.
    xml += "    <name>" + Escaped(KdenliveName(filter)) + "</name>\n";
    xml += "    <description>" + Escaped(filter.summary) + "</description>\n";
    xml += "    <author>ycfilters</author>\n";
    for (const Control& control : filter.controls) {
        if (&control == pair.first) continue;
        if (&control == pair.second) {
            xml += "    <parameter type=\"list\" name=\"" + std::string(control.alias) + "\" default=\"" +
                   std::to_string(control.default_value) + "\" paramlist=\"0;1\">\n";
            xml += "        <paramlistdisplay>" + Escaped(ShownLabel(*pair.first)) + "," +
                   Escaped(ShownLabel(*pair.second)) + "</paramlistdisplay>\n";
            xml += "        <name>" + Escaped(ChoiceName(pair)) + "</name>\n";
            xml += "        <comment>" + Escaped(std::string(pair.first->meaning) + "; or " + pair.second->meaning) +
                   "</comment>\n";
        } else if (frei0r::IsTrack(control)) {
            const std::string default_double = KdenliveNumber(frei0r::DoubleOf(control, control.default_value));
            // Kdenlive shows a double only multiplied by a factor (its offset
            // attribute does not reach the panel), and truncates what it shows:
            // 80 of 0..1500 stored as 0.053333 comes back as 79. A list of
            // the values, each standing for its double, shows them exactly.
            std::string doubles, shown;
            // One entry per integer in the inclusive range, so a 0..1500 control writes 1501
            // doubles. The stored values are separated by ';' and the shown integers by ','.
            for (int32_t value = control.minimum; value <= control.maximum; ++value) {
                const char* separator = value == control.minimum ? "" : ";";
                doubles += separator + KdenliveNumber(frei0r::DoubleOf(control, value));
                shown += (value == control.minimum ? "" : ",") + std::to_string(value);
            }
            xml += "    <parameter type=\"list\" name=\"" + std::string(control.alias) + "\" default=\"" +
                   default_double + "\" paramlist=\"" + doubles + "\">\n";
            xml += "        <paramlistdisplay>" + shown + "</paramlistdisplay>\n";
            xml += "        <name>" + Escaped(DisplayName(control)) + "</name>\n";
            xml += "        <comment>" + Escaped(control.meaning) + "</comment>\n";
        } else {
            xml += "    <parameter type=\"bool\" name=\"" + std::string(control.alias) + "\" default=\"" +
                   std::to_string(control.default_value) + "\">\n";
            xml += "        <name>" + Escaped(ShownLabel(control)) + "</name>\n";
            xml += "        <comment>" + Escaped(control.meaning) + "</comment>\n";
        }
        xml += "    </parameter>\n";
    }
    xml += "</effect>\n";
    return xml;
}

// One JSON object per preset, keyed by its title. Each lists every control except the first radio
// member. Tracks are written as the double string for their value, check boxes as 0 or 1, and
// controls the preset leaves out take their defaults.
std::string KdenlivePresets(const BuiltInFilter& filter) {
    const RadioPair pair = RadioPairOf(filter);
    std::string json = "[\n";
    const std::vector<const FilterPreset*> presets = PresetsOf(filter);
    for (size_t p = 0; p < presets.size(); ++p) {
        json += "    {\"" + PresetTitle(*presets[p]) + "\": [";
        bool first = true;
        for (const Control& control : filter.controls) {
            if (&control == pair.first) continue;
            const int32_t value = PresetValue(*presets[p], control);
            json += first ? "\n" : ",\n";
            first = false;
            json +=
                "        {\"name\": \"" + std::string(control.alias) + "\", \"value\": \"" +
                (frei0r::IsTrack(control) ? KdenliveNumber(frei0r::DoubleOf(control, value)) : std::to_string(value)) +
                "\"}";
        }
        json += "\n    ]}";
        // A comma goes after every preset but the last. With no presets the output is "[\n]\n".
        json += p + 1 < presets.size() ? ",\n" : "\n";
    }
    return json + "]\n";
}

std::string ShotcutMeta(const BuiltInFilter& filter) {
    std::string qml = "// Written by editor_effects from the filter's control table: edit that, not this.\n";
    qml += "import QtQuick 2.0\nimport org.shotcut.qml 1.0\n\nMetadata {\n";
    qml += "    type: Metadata.Filter\n";
    // Shotcut's filter name and keywords join fixed words with the filter's listed name, kind and
    // name, so a search finds it by any of them.
    qml += "    name: " + Quoted("Reduce Noise: " + std::string(filter.listed_name)) + "\n";
    qml += "    keywords: " +
           Quoted("denoise noise reduction smooth " + std::string(filter.kind) + " " + std::string(filter.listed_name) +
                  " " + std::string(filter.name)) +
           "\n";
    qml += "    objectName: " + Quoted("ycfilter_" + std::string(filter.name)) + "\n";
    qml += "    mlt_service: " + Quoted(Frei0rService(filter)) + "\n";
    qml += "    qml: 'ui.qml'\n\n";
    // Track bars can be keyframed: Shotcut interpolates the frei0r double,
    // which the module rounds to the nearest step.
    std::vector<std::string> simple;
    // Only track bars are listed as keyframable. Their parameters are declared 0..1 because the
    // stored property is the frei0r double, not the integer value.
    for (const Control& control : filter.controls)
        if (frei0r::IsTrack(control)) simple.push_back(Quoted(control.alias));
    qml += "    keyframes {\n        allowAnimateIn: true\n        allowAnimateOut: true\n";
    qml += "        simpleProperties: [";
    for (size_t i = 0; i < simple.size(); ++i) qml += (i ? ", " : "") + simple[i];
    qml += "]\n        parameters: [";
    bool first = true;
    for (const Control& control : filter.controls) {
        if (!frei0r::IsTrack(control)) continue;
        qml += first ? "\n" : ",\n";
        first = false;
        qml += "            Parameter {\n";
        qml += "                name: " + Quoted(DisplayName(control)) + "\n";
        qml += "                property: " + Quoted(control.alias) + "\n";
        qml += "                isCurve: true\n                minimum: 0\n                maximum: 1\n";
        qml += "            }";
    }
    qml += "\n        ]\n    }\n}\n";
    return qml;
}

std::string ShotcutPanel(const BuiltInFilter& filter) {
    const RadioPair pair = RadioPairOf(filter);
    std::vector<const Control*> tracks, checks;
    for (const Control& control : filter.controls) {
        if (frei0r::IsTrack(control))
            tracks.push_back(&control);
        else if (&control != pair.first && &control != pair.second)
            checks.push_back(&control);
    }
    auto id = [](const Control& control, std::string_view suffix) {
        // Builds QML ids from the alias, with '-' turned into '_': alias "noise-floor" with suffix
        // "Slider" gives c_noise_floorSlider.
        std::string name = "c_";
        for (const char* c = control.alias; *c != '\0'; ++c) name += *c == '-' ? '_' : *c;
        return name + std::string(suffix);
    };
    auto list = [](const std::vector<std::string>& items) {
        std::string text = "[";
        for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
        return text + "]";
    };
    std::vector<std::string> all_params, track_params, track_defaults, zeros;
    // allParameters names every control, both radio members included, so a saved preset records
    // the filter's whole state.
    for (const Control& control : filter.controls) all_params.push_back(Quoted(control.alias));
    for (const Control* control : tracks) {
        track_params.push_back(Quoted(control->alias));
        track_defaults.push_back(DoubleText(frei0r::DoubleOf(*control, control->default_value)));
        zeros.push_back("0");
    }

    std::string qml = "// Written by editor_effects from the filter's control table: edit that, not this.\n";
    qml += "import QtQuick 2.12\nimport QtQuick.Controls 2.12\nimport QtQuick.Layouts 1.12\n";
    qml += "import Shotcut.Controls 1.0 as Shotcut\n\n";
    qml += "Shotcut.KeyframableFilter {\n";
    qml += "    id: panel\n\n";
    qml += "    // Each control as the module takes it: the frei0r double (value - min) / (max - min) for a\n";
    qml += "    // track bar, shown as its integer value; 0 or 1 for a check box.\n";
    qml += "    property var allParameters: " + list(all_params) + "\n";
    qml += "    function toDouble(value, minimum, maximum) { return (value - minimum) / (maximum - minimum); }\n";
    qml += "    function fromDouble(d, minimum, maximum) { return Math.round(minimum + d * (maximum - minimum)); }\n\n";
    qml += "    function setDefaults() {\n";
    // setDefaults writes every control's default double, check boxes and both radio members
    // included.
    for (const Control& control : filter.controls)
        qml += "        filter.set(" + Quoted(control.alias) + ", " +
               DoubleText(frei0r::DoubleOf(control, control.default_value)) + ");\n";
    qml += "    }\n\n";
    // setControls reads the filter's doubles into the widgets at the playhead position, wrapped in
    // blockUpdate = true / false, then enables the sliders to match the simple-keyframe state.
    qml += "    function setControls() {\n        var position = getPosition();\n        blockUpdate = true;\n";
    for (const Control* control : tracks) {
        qml += "        " + id(*control, "Slider") + ".value = fromDouble(filter.getDouble(" + Quoted(control->alias) +
               ", position), " + std::to_string(control->minimum) + ", " + std::to_string(control->maximum) + ");\n";
        // A control's keyframes button shows checked only when neither animate-in nor animate-out
        // is set and the parameter has at least one keyframe.
        qml += "        " + id(*control, "Keyframes") +
               ".checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(" +
               Quoted(control->alias) + ") > 0;\n";
    }
    for (const Control* control : checks)
        qml += "        " + id(*control, "Check") + ".checked = filter.getDouble(" + Quoted(control->alias) +
               ") >= 0.5;\n";
    // The combo shows index 1 exactly when the second radio member's double is at least 0.5.
    if (pair.second != nullptr)
        qml += "        choice.currentIndex = filter.getDouble(" + Quoted(pair.second->alias) + ") >= 0.5 ? 1 : 0;\n";
    qml += "        blockUpdate = false;\n        enableControls(isSimpleKeyframesActive());\n    }\n\n";
    qml += "    function enableControls(enabled) {\n";
    for (const Control* control : tracks) qml += "        " + id(*control, "Slider") + ".enabled = enabled;\n";
    qml += "    }\n\n";
    qml += "    function updateSimpleKeyframes() {\n        setControls();\n";
    for (const Control* control : tracks)
        qml += "        updateFilter(" + Quoted(control->alias) + ", toDouble(" + id(*control, "Slider") + ".value, " +
               std::to_string(control->minimum) + ", " + std::to_string(control->maximum) + "), " +
               id(*control, "Keyframes") + ", null);\n";
    qml += "    }\n\n";
    qml += "    keyframableParameters: " + list(track_params) + "\n";
    qml += "    startValues: " + list(zeros) + "\n";
    qml += "    middleValues: " + list(track_defaults) + "\n";
    qml += "    endValues: " + list(zeros) + "\n";
    // The height is 60 pixels plus 32 per row: one per slider and check box, plus two more. Three
    // tracks and one check give 60 + 32 * 6 = 252.
    qml += "    width: 400\n    height: " + std::to_string(60 + 32 * (tracks.size() + checks.size() + 2)) + "\n\n";
    qml += "    Component.onCompleted: {\n        if (filter.isNew) {\n";
    // On a new filter, each preset is written into the filter and saved under its title.
    // setDefaults then runs last, so the filter ends at its defaults, which are saved as the
    // unnamed preset.
    for (const FilterPreset* preset : PresetsOf(filter)) {
        for (const Control& control : filter.controls) {
            if (&control == pair.first) continue;
            qml += "            filter.set(" + Quoted(control.alias) + ", " +
                   DoubleText(frei0r::DoubleOf(control, PresetValue(*preset, control))) + ");\n";
        }
        qml += "            filter.savePreset(allParameters, " + Quoted(PresetTitle(*preset)) + ");\n";
    }
    qml += "            setDefaults();\n            filter.savePreset(allParameters);\n        }\n";
    qml += "        setControls();\n    }\n\n";

    // A four-column grid. Each row holds a label, its control, an undo button, and a keyframes
    // button or a spacer Item.
    qml += "    GridLayout {\n        anchors.fill: parent\n        anchors.margins: 8\n        columns: 4\n\n";
    qml +=
        "        Label {\n            text: qsTr('Preset')\n            Layout.alignment: Qt.AlignRight\n        }\n";
    qml += "        Shotcut.Preset {\n            id: preset\n            parameters: allParameters\n";
    qml += "            Layout.columnSpan: 3\n";
    qml += "            onBeforePresetLoaded: resetSimpleKeyframes()\n";
    qml +=
        "            onPresetSelected: {\n                setControls();\n                "
        "initializeSimpleKeyframes();\n";
    qml += "            }\n        }\n\n";
    for (const Control* control : tracks) {
        const std::string slider = id(*control, "Slider");
        const std::string range = std::to_string(control->minimum) + ", " + std::to_string(control->maximum);
        qml += "        Label {\n            text: " + Quoted(DisplayName(*control)) +
               "\n            Layout.alignment: Qt.AlignRight\n";
        qml += "            Shotcut.HoverTip { text: " + Quoted(control->meaning) + " }\n        }\n";
        qml += "        Shotcut.SliderSpinner {\n            id: " + slider + "\n";
        qml += "            minimumValue: " + std::to_string(control->minimum) +
               "\n            maximumValue: " + std::to_string(control->maximum) + "\n";
        qml += "            stepSize: 1\n            decimals: 0\n";
        qml += "            onValueChanged: updateFilter(" + Quoted(control->alias) + ", toDouble(value, " + range +
               "), " + id(*control, "Keyframes") + ", getPosition())\n        }\n";
        qml += "        Shotcut.UndoButton {\n            onClicked: " + slider +
               ".value = " + std::to_string(control->default_value) + "\n        }\n";
        qml += "        Shotcut.KeyframesButton {\n            id: " + id(*control, "Keyframes") + "\n";
        qml += "            onToggled: {\n                enableControls(true);\n";
        qml += "                toggleKeyframes(checked, " + Quoted(control->alias) + ", toDouble(" + slider +
               ".value, " + range + "));\n            }\n        }\n\n";
    }
    // Activating the combo sets the first member to 1 for index 0 and the second to 1 for index 1,
    // so exactly one box is on. Undo goes back to the second member's default as the index and
    // re-runs activated so the filter is updated too.
    if (pair.second != nullptr) {
        qml += "        Label {\n            text: " + Quoted(ChoiceName(pair)) +
               "\n            Layout.alignment: Qt.AlignRight\n        }\n";
        qml += "        Shotcut.ComboBox {\n            id: choice\n";
        qml +=
            "            model: [" + Quoted(ShownLabel(*pair.first)) + ", " + Quoted(ShownLabel(*pair.second)) + "]\n";
        qml += "            onActivated: {\n                filter.set(" + Quoted(pair.first->alias) +
               ", currentIndex === 0 ? 1 : 0);\n";
        qml += "                filter.set(" + Quoted(pair.second->alias) + ", currentIndex === 1 ? 1 : 0);\n";
        qml += "            }\n        }\n";
        qml += "        Shotcut.UndoButton {\n            onClicked: {\n                choice.currentIndex = " +
               std::to_string(pair.second->default_value) + ";\n";
        qml += "                choice.activated(choice.currentIndex);\n            }\n        }\n";
        qml += "        Item { width: 1 }\n\n";
    }
    // A check-box row is a spacer, the box, an undo button and a spacer, filling the four columns.
    // Undo sets both the widget and the filter to the default.
    for (const Control* control : checks) {
        qml += "        Item { width: 1 }\n";
        qml += "        CheckBox {\n            id: " + id(*control, "Check") +
               "\n            text: " + Quoted(ShownLabel(*control)) + "\n";
        qml += "            onClicked: filter.set(" + Quoted(control->alias) + ", checked ? 1 : 0)\n";
        qml += "            Shotcut.HoverTip { text: " + Quoted(control->meaning) + " }\n        }\n";
        qml += "        Shotcut.UndoButton {\n            onClicked: {\n                " + id(*control, "Check") +
               ".checked = " + (control->default_value ? "true" : "false") + ";\n";
        qml += "                filter.set(" + Quoted(control->alias) + ", " + std::to_string(control->default_value) +
               ");\n            }\n        }\n";
        qml += "        Item { width: 1 }\n\n";
    }
    qml += "        Item {\n            Layout.fillHeight: true\n        }\n    }\n\n";
    // Changes to the filter or the producer's position re-read the widgets. Changes to in, out,
    // animate-in or animate-out rebuild the simple keyframes through updateSimpleKeyframes.
    qml += "    Connections {\n        function onChanged() { setControls(); }\n";
    qml += "        function onInChanged() { updateSimpleKeyframes(); }\n";
    qml += "        function onOutChanged() { updateSimpleKeyframes(); }\n";
    qml += "        function onAnimateInChanged() { updateSimpleKeyframes(); }\n";
    qml += "        function onAnimateOutChanged() { updateSimpleKeyframes(); }\n";
    qml += "        function onPropertyChanged(name) { setControls(); }\n        target: filter\n    }\n\n";
    qml +=
        "    Connections {\n        function onPositionChanged() { setControls(); }\n        target: producer\n    }\n";
    qml += "}\n";
    return qml;
}

// Scans each group opening. The first group whose comma list holds kKdenliveDenoiserGroupMember
// gets every built-in service not already listed appended to it. Running it twice therefore adds
// nothing the second time. Throws when no group lists the member.
std::string WithKdenliveCategory(std::string_view categories) {
    // Every group is <group list="id,id,..."> on one line; the one whose list
    // holds Kdenlive's own frei0r denoiser is the one to join.
    constexpr std::string_view kOpening = "<group list=\"";
    for (size_t at = categories.find(kOpening); at != std::string_view::npos; at = categories.find(kOpening, at + 1)) {
        const size_t begin = at + kOpening.size();
        const size_t end = categories.find('"', begin);
        // A group with no closing quote ends the scan, and the function throws below.
        if (end == std::string_view::npos) break;
        const std::string_view list = categories.substr(begin, end - begin);
        auto listed = [&](std::string_view id) {
            // Compares whole comma-separated items. Going up to from <= size also checks the last
            // item, so "a,b" holds "b" but not "a,b".
            for (size_t from = 0; from <= list.size();) {
                const size_t comma = std::min(list.find(',', from), list.size());
                if (list.substr(from, comma - from) == id) return true;
                from = comma + 1;
            }
            return false;
        };
        if (!listed(kKdenliveDenoiserGroupMember)) continue;
        std::string joined(list);
        for (const BuiltInFilter& filter : BuiltInFilters())
            if (!listed(Frei0rService(filter))) joined += "," + Frei0rService(filter);
        // Only the list inside that group changes; the text before and after it is kept byte for
        // byte.
        return std::string(categories.substr(0, begin)) + joined + std::string(categories.substr(end));
    }
    throw std::runtime_error("no category lists " + std::string(kKdenliveDenoiserGroupMember) +
                             ": not a Kdenlive effect category file");
}

// Four files per built-in filter, with relative paths, in BuiltInFilters order: the Kdenlive
// effect and presets, then the Shotcut meta.qml and ui.qml.
std::vector<EditorFile> EditorFiles() {
    std::vector<EditorFile> files;
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        const std::string name(filter.name);
        files.push_back({"kdenlive/effects/frei0r_" + name + ".xml", KdenliveEffect(filter)});
        files.push_back({"kdenlive/effects/presets/" + Frei0rService(filter) + ".json", KdenlivePresets(filter)});
        files.push_back({"shotcut/filters/ycfilter_" + name + "/meta.qml", ShotcutMeta(filter)});
        files.push_back({"shotcut/filters/ycfilter_" + name + "/ui.qml", ShotcutPanel(filter)});
    }
    return files;
}

}  // namespace yc
