// A directory of a test's own under TEST_SCRATCH_DIR, named after the
// running test (parameterised names made safe for a path) and emptied
// before it starts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace yc::testing {

inline std::filesystem::path FreshScratchDir(const std::string& prefix = "") {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir = std::filesystem::path(TEST_SCRATCH_DIR) / (prefix + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace yc::testing
