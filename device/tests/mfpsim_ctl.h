// Test helper: one "mfpsim ctl <words>" command to the device serving the
// current root, expected to succeed (a failure fails the test); what it
// printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs.h"

namespace mfpsimtest {

inline std::string Ctl(const std::vector<std::string>& words) {
    std::vector<std::string> all{"ctl"};
    all.insert(all.end(), words.begin(), words.end());
    const RunResult r = Run("mfpsim", all);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
}

}  // namespace mfpsimtest
