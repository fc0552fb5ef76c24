// The instances that filter pictures side by side start with the settings
// the command line gave the first one, whatever they are.
#include <gtest/gtest.h>

#include <string>

#include "tools/media/filter_flights.h"

namespace yc {
namespace {

// One setting for the primary: track chooses SetTrack over SetCheck, and index picks the control
// among those of that kind.
struct ControlValue {
    bool track;
    int index;
    int32_t value;
};

struct CopyCase {
    const char* plugin;
    std::vector<ControlValue> values;
};

class FlightControls : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FlightControls, EveryFlightStartsWithTheFirstOnesValues) {
    const CopyCase& c = GetParam();
    PluginLibrary library(c.plugin);
    FilterHost primary(*library.descriptor(), 4);
    for (const ControlValue& v : c.values) {
        if (v.track)
            primary.SetTrack(v.index, v.value);
        else
            primary.SetCheck(v.index, v.value);
    }
    // Three flights: flight 0 must be the primary itself, and the other two must be distinct
    // hosts.
    FilterFlights flights(primary, c.plugin, 3, 4);
    ASSERT_EQ(flights.count(), 3);
    EXPECT_EQ(&flights.host(0), &primary);
    for (int flight = 1; flight < flights.count(); ++flight) {
        const FilterHost& host = flights.host(flight);
        EXPECT_NE(&host, &primary);
        // Each control is compared through the accessor for its kind: track values for tracks,
        // check states for the rest.
        for (const ControlInfo& control : primary.controls()) {
            if (control.kind == ControlInfo::Kind::Track)
                EXPECT_EQ(host.track(control.index), primary.track(control.index)) << control.label;
            else
                EXPECT_EQ(host.check(control.index), primary.check(control.index)) << control.label;
        }
    }
    // A later change reaches every flight too.
    primary.SetTrack(0, primary.controls()[0].minimum);
    // A change made after construction reaches the other flights only through this call.
    flights.CopyControlsFromPrimary();
    for (int flight = 1; flight < flights.count(); ++flight)
        EXPECT_EQ(flights.host(flight).track(0), primary.controls()[0].minimum);
}

// The empty list checks the defaults. The radio cases turn off each box of the pair in turn. Cases
// are named by their index.
INSTANTIATE_TEST_SUITE_P(
    Table, FlightControls,
    ::testing::Values(CopyCase{VELMAR_PLUGIN_PATH, {}},
                      CopyCase{VELMAR_PLUGIN_PATH,
                               {{true, 0, 3}, {true, 1, 77}, {true, 3, 5}, {false, 0, 0}, {false, 1, 1}}},
                      // The radio pair, both ways: the copy must not fall back to the default box.
                      CopyCase{TESSOLVE_PLUGIN_PATH, {{false, 0, 0}}},
                      CopyCase{TESSOLVE_PLUGIN_PATH, {{false, 1, 0}, {true, 0, 64}, {true, 1, 900}}}),
    [](const auto& param_info) { return "case" + std::to_string(param_info.index); });

TEST(FlightControls, AMissingPluginIsRefusedByName) {
    PluginLibrary library(VELMAR_PLUGIN_PATH);
    FilterHost primary(*library.descriptor(), 1);
    try {
        // The primary's library loads; only the second path is missing, and the error text must
        // contain that path.
        FilterFlights flights(primary, "/nonexistent/velmar.so", 2, 2);
        FAIL() << "made a flight from a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/velmar.so"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace yc
