// The radio rule for check boxes, as every host of a filter applies it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/radio_checks.h"

namespace {

struct RadioCase {
    std::vector<int32_t> before;
    size_t index;
    int32_t value;
    std::vector<int32_t> after;
    bool changed;
};

TEST(RadioChecks, KeepExactlyOneBoxOn) {
    const RadioCase cases[] = {
        {{1, 0}, 1, 1, {0, 1}, true},         // turning one on turns the other off
        {{1, 0}, 0, 1, {1, 0}, false},        // the box that is on, on again
        {{1, 0}, 0, 0, {0, 1}, true},         // turning the one that is on off turns the next on
        {{0, 1}, 1, 0, {1, 0}, true},         // ... wrapping round
        {{1, 0, 0}, 1, 0, {1, 0, 0}, false},  // turning off a box that is off changes nothing
        {{0, 0, 1}, 0, 0, {0, 0, 1}, false},  // not even the next one
        {{0, 1, 0}, 1, 0, {0, 0, 1}, true},   // the next one, not the first
        {{0, 0, 1}, 0, 1, {1, 0, 0}, true},   // from the last to the first
        {{1, 1, 0}, 2, 1, {0, 0, 1}, true},   // a broken group is made whole
        {{0, 0, 0}, 1, 1, {0, 1, 0}, true},   // as is an empty one
    };
    for (const RadioCase& c : cases) {
        std::vector<int32_t> checks = c.before;
        const bool changed = pluginkit::SetRadioCheck(checks.data(), checks.size(), c.index, c.value);
        EXPECT_EQ(checks, c.after) << "box " << c.index << " set to " << c.value;
        EXPECT_EQ(changed, c.changed) << "box " << c.index << " set to " << c.value;
    }
}

}  // namespace
