// One profile file written by real processes at the same time.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/root.h"

namespace {

constexpr int kWritesPerProcess = 300;

int WriteKeys(const std::string& prefix) {
    for (int i = 0; i < kWritesPerProcess; ++i) {
        std::string key = prefix + std::to_string(i);
        std::string value = std::to_string(i * 7);
        // Half of the keys share one section, so both writers rewrite the same lines' neighbours.
        const char* section = (i % 2) ? "Shared" : prefix.c_str();
        if (!WritePrivateProfileStringA(section, key.c_str(), value.c_str(), "RT552CSM.dat")) return 2;
        // The other writer's counter moves under our feet; ours must always read back.
        if (!WritePrivateProfileStringA("Counters", prefix.c_str(), value.c_str(), "RT552CSM.dat")) return 3;
        if (GetPrivateProfileIntA("Counters", prefix.c_str(), -1, "RT552CSM.dat") != static_cast<UINT>(i * 7))
            return 4;
    }
    return 0;
}

TEST(ProfileProcesses, ConcurrentWritersOfOneFileLoseNoWrite) {
    mfptest::TempRoot root;
    plat::Root();
    mfptest::ForkedChild a([] { return WriteKeys("a"); });
    mfptest::ForkedChild b([] { return WriteKeys("b"); });
    ASSERT_EQ(a.Wait(120000), 0);
    ASSERT_EQ(b.Wait(120000), 0);
    for (const std::string prefix : {"a", "b"}) {
        for (int i = 0; i < kWritesPerProcess; ++i) {
            std::string key = prefix + std::to_string(i);
            const char* section = (i % 2) ? "Shared" : prefix.c_str();
            EXPECT_EQ(GetPrivateProfileIntA(section, key.c_str(), -1, "RT552CSM.dat"), static_cast<UINT>(i * 7)) << key;
        }
    }
}

}  // namespace
