// The editors' descriptions against the control tables: every value Kdenlive
// lists selects that value in the module, the default and the presets are
// the tables', Shotcut's panel converts with each control's own range, and
// the category file gains our effects in the denoisers' group only.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/frei0r_parameters.h"
#include "tools/editor_effects.h"
#include "tools/filter_catalog.h"
#include "tools/filter_presets.h"

namespace yc {
namespace {

// The value of attribute `name` in the first element of `text` from `from`.
std::string Attribute(const std::string& text, size_t from, const std::string& name) {
    // The leading space and the trailing =" keep a longer attribute name that ends in name from
    // matching. A '>' before the match means the attribute belongs to a later element, so the
    // result is empty, as it is for a missing one.
    const std::string key = " " + name + "=\"";
    const size_t begin = text.find(key, from);
    if (begin == std::string::npos || text.find('>', from) < begin) return {};
    const size_t value = begin + key.size();
    return text.substr(value, text.find('"', value) - value);
}

// Always returns at least one item: an empty text gives one empty string, "a;;b" gives a, an empty
// string and b, and a trailing separator adds an empty last item.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> items;
    for (size_t from = 0; from <= text.size();) {
        const size_t end = std::min(text.find(separator, from), text.size());
        items.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return items;
}

struct TrackCase {
    const BuiltInFilter* filter;
    const pluginkit::Control* control;
};

// One case per control that frei0r::IsTrack accepts, across all built-in filters.
std::vector<TrackCase> AllTracks() {
    std::vector<TrackCase> cases;
    for (const BuiltInFilter& filter : BuiltInFilters())
        for (const pluginkit::Control& control : filter.controls)
            if (frei0r::IsTrack(control)) cases.push_back({&filter, &control});
    return cases;
}

class EditorTrack : public testing::TestWithParam<TrackCase> {};

TEST_P(EditorTrack, KdenliveListsEveryValueAsTheDoubleThatSelectsIt) {
    const auto& [filter, control] = GetParam();
    const std::string xml = KdenliveEffect(*filter);
    // The list parameter is found by its alias. Attribute reads only within this element because
    // it stops at the element's '>'.
    const size_t at = xml.find("<parameter type=\"list\" name=\"" + std::string(control->alias) + "\"");
    ASSERT_NE(at, std::string::npos) << xml;
    const std::vector<std::string> doubles = Split(Attribute(xml, at, "paramlist"), ';');
    // The shown labels run from <paramlistdisplay> to the next '<' and are split on commas, while
    // the doubles are split on semicolons.
    const size_t shown_at = xml.find("<paramlistdisplay>", at) + std::string("<paramlistdisplay>").size();
    const std::vector<std::string> shown = Split(xml.substr(shown_at, xml.find('<', shown_at) - shown_at), ',');
    // One entry per integer in the range: minimum 0 and maximum 3 give 4 entries.
    ASSERT_EQ(doubles.size(), static_cast<size_t>(control->maximum - control->minimum + 1));
    ASSERT_EQ(shown.size(), doubles.size());
    for (size_t i = 0; i < doubles.size(); ++i) {
        const int32_t value = control->minimum + static_cast<int32_t>(i);
        EXPECT_EQ(shown[i], std::to_string(value));
        // Each listed double, read back through ValueOf, must select exactly the integer shown
        // beside it.
        EXPECT_EQ(frei0r::ValueOf(*control, std::stod(doubles[i])), value) << doubles[i];
    }
    // The default must be one of the entries, or Kdenlive shows the first.
    const std::string default_text = Attribute(xml, at, "default");
    // The default's entry sits at default - minimum: with minimum 1 and default 3 it is entry 2.
    EXPECT_EQ(default_text, doubles[static_cast<size_t>(control->default_value - control->minimum)]);
}

TEST_P(EditorTrack, ShotcutSliderCoversTheRangeAndConvertsWithIt) {
    const auto& [filter, control] = GetParam();
    const std::string qml = ShotcutPanel(*filter);
    const std::string alias = "'" + std::string(control->alias) + "'";
    const std::string range = std::to_string(control->minimum) + ", " + std::to_string(control->maximum);
    // Both directions of the conversion must carry this control's own minimum and maximum, so a
    // slider wired with another control's range fails.
    EXPECT_NE(qml.find("updateFilter(" + alias + ", toDouble(value, " + range + ")"), std::string::npos) << qml;
    EXPECT_NE(qml.find("fromDouble(filter.getDouble(" + alias + ", position), " + range + ")"), std::string::npos);
    const size_t slider = qml.find("onValueChanged: updateFilter(" + alias);
    // The nearest SliderSpinner before this control's handler bounds the block. The "\n" after
    // each value keeps a maximum of 10 from matching 100.
    const size_t from = qml.rfind("Shotcut.SliderSpinner", slider);
    ASSERT_NE(from, std::string::npos);
    const std::string block = qml.substr(from, slider - from);
    EXPECT_NE(block.find("minimumValue: " + std::to_string(control->minimum) + "\n"), std::string::npos) << block;
    EXPECT_NE(block.find("maximumValue: " + std::to_string(control->maximum) + "\n"), std::string::npos) << block;
    EXPECT_NE(
        qml.find("filter.set(" + alias + ", " + DoubleText(frei0r::DoubleOf(*control, control->default_value)) + ");"),
        std::string::npos);
    // Shotcut offers keyframes for a track bar.
    EXPECT_NE(ShotcutMeta(*filter).find("property: " + alias), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AllFilters, EditorTrack, testing::ValuesIn(AllTracks()),
                         [](const testing::TestParamInfo<TrackCase>& param_info) {
                             // gtest parameter names allow only letters, digits and underscores,
                             // so hyphens in filter names or aliases become underscores.
                             std::string name =
                                 std::string(param_info.param.filter->name) + "_" + param_info.param.control->alias;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(EditorPresets, KdenlivePresetsSelectThePresetsValues) {
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        const std::string json = KdenlivePresets(filter);
        for (const FilterPreset& preset : AllPresets()) {
            if (preset.filter != filter.name) continue;
            // The JSON title is the preset name with its first letter capitalised and hyphens
            // turned into spaces, so light-touch becomes Light touch.
            std::string title(preset.name);
            title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
            for (char& c : title)
                if (c == '-') c = ' ';
            // Each preset's settings run from its title up to the next "]}". The lookups below are
            // bounded by that.
            const size_t at = json.find("{\"" + title + "\": [");
            ASSERT_NE(at, std::string::npos) << filter.name << " " << preset.name << "\n" << json;
            for (const PresetSetting& setting : preset.settings) {
                const pluginkit::Control* control = nullptr;
                for (const pluginkit::Control& row : filter.controls)
                    if (setting.alias == row.alias) control = &row;
                ASSERT_NE(control, nullptr);
                const std::string key = "{\"name\": \"" + std::string(setting.alias) + "\", \"value\": \"";
                const size_t found = json.find(key, at);
                // find gives npos when the key is missing, and npos compares greater than any
                // position, so a missing check box in a radio filter also takes this branch.
                if (filter.radio_checks && !frei0r::IsTrack(*control) && found > json.find("]}", at)) {
                    // The first box of the radio pair is set through the second.
                    continue;
                }
                ASSERT_LT(found, json.find("]}", at)) << setting.alias;
                const size_t value = found + key.size();
                // The quoted value is parsed as a double and must select the preset's integer
                // through ValueOf.
                EXPECT_EQ(frei0r::ValueOf(*control, std::stod(json.substr(value, json.find('"', value) - value))),
                          setting.value)
                    << filter.name << " " << preset.name << " " << setting.alias;
            }
        }
    }
}

// accepted false means WithKdenliveCategory must throw runtime_error for input; expected is then
// unused.
struct CategoryCase {
    const char* name;
    std::string input;
    bool accepted;
    std::string expected;
};

class KdenliveCategory : public testing::TestWithParam<CategoryCase> {};

// Each filter's frei0r service id preceded by a comma, in BuiltInFilters() order. This is the text
// appended after the denoisers' list.
std::string OurIds() {
    std::string ids;
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        ids += ',';
        ids += Frei0rService(filter);
    }
    return ids;
}

TEST_P(KdenliveCategory, JoinsTheDenoisersGroupOnly) {
    const CategoryCase& c = GetParam();
    if (!c.accepted) {
        EXPECT_THROW(WithKdenliveCategory(c.input), std::runtime_error);
        return;
    }
    const std::string once = WithKdenliveCategory(c.input);
    EXPECT_EQ(once, c.expected);
    // A second pass must leave the file unchanged, so ids already added are recognised and not
    // appended again.
    EXPECT_EQ(WithKdenliveCategory(once), once) << "added twice";
}

// Only a group holding frei0r.hqdn3d as a whole id gains the ids, at the end of its list;
// frei0r.hqdn3d2 does not count, and a file without groups is refused. When frei0r.velmar is
// already listed, the expected tail is OurIds() after ,frei0r.velmar.
INSTANTIATE_TEST_SUITE_P(
    Files, KdenliveCategory,
    testing::Values(
        CategoryCase{"denoisers_second",
                     "<group list=\"a,b\">\n<text>A</text>\n</group>\n<group list=\"dust,frei0r.hqdn3d,lines\">\n",
                     true,
                     "<group list=\"a,b\">\n<text>A</text>\n</group>\n<group list=\"dust,frei0r.hqdn3d,lines" +
                         OurIds() + "\">\n"},
        CategoryCase{"denoiser_last", "<group list=\"x,frei0r.hqdn3d\">", true,
                     "<group list=\"x,frei0r.hqdn3d" + OurIds() + "\">"},
        CategoryCase{"ours_already_listed", "<group list=\"frei0r.hqdn3d,frei0r.velmar\">", true,
                     "<group list=\"frei0r.hqdn3d,frei0r.velmar" +
                         OurIds().substr(OurIds().find(",frei0r.velmar") + std::string(",frei0r.velmar").size()) +
                         "\">"},
        CategoryCase{"only_a_longer_id", "<group list=\"frei0r.hqdn3d2,avfilter.hqdn3d\">", false, ""},
        CategoryCase{"no_groups", "<data name=\"effects\"/>", false, ""}),
    [](const testing::TestParamInfo<CategoryCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace yc
