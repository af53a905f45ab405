// The registry file shared by real processes.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "temp_root.h"
#include "win/registry.h"

namespace {

// Two forked writers fill one key at the same time, and a second test has a child meet a key that
// the parent marked read-only; both check that what one process does to the registry holds in
// another. The children answer with exit codes, 0 for success and a different number for the step
// that failed. The parent reads back only after both writers have ended.
constexpr int kWritesPerProcess = 200;

// Names from a0 to a199 and b0 to b199 go under the same key, so the writers never touch each
// other's values but do compete for the same file.
int WriteNumbers(const std::string& prefix) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return 2;
    for (DWORD i = 0; i < kWritesPerProcess; ++i) {
        std::string name = prefix + std::to_string(i);
        if (RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) != ERROR_SUCCESS)
            return 3;
    }
    RegCloseKey(k);
    return 0;
}

TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
    mfptest::TempRoot root;
    mfptest::ForkedChild a([] { return WriteNumbers("a"); });
    mfptest::ForkedChild b([] { return WriteNumbers("b"); });
    ASSERT_EQ(a.Wait(60000), 0);
    ASSERT_EQ(b.Wait(60000), 0);

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
    for (const char* prefix : {"a", "b"}) {
        for (DWORD i = 0; i < kWritesPerProcess; ++i) {
            std::string name = prefix + std::to_string(i);
            // Starts at a value that no i from 0 to 199 equals, so a query that leaves it unset
            // cannot pass.
            DWORD v = ~0u, size = sizeof v;
            ASSERT_EQ(RegQueryValueExA(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(v, i);
        }
    }
    RegCloseKey(k);
}

TEST(RegistryProcesses, ReadOnlyKeyIsHonouredByAnotherProcess) {
    mfptest::TempRoot root;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    // Size 5 counts the four characters and the terminating zero byte.
    ASSERT_EQ(RegSetValueExA(k, "DLLPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>("a.so"), 5), ERROR_SUCCESS);
    RegCloseKey(k);
    // Marked only after DLLPATH is stored, since a later write would be refused.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", true));

    mfptest::ForkedChild child([] {
        HKEY key = nullptr;
        // Refused although the key exists, because KEY_ALL_ACCESS includes writing; the KEY_READ
        // open after it must still work.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_ACCESS_DENIED)
            return 2;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, KEY_READ, &key) != ERROR_SUCCESS) return 3;
        char buf[16] = {};
        DWORD size = sizeof buf;
        if (RegQueryValueExA(key, "DLLPATH", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
            std::string(buf) != "a.so")
            return 4;
        if (RegSetValueExA(key, "TESTNTFS", 0, REG_SZ, reinterpret_cast<const BYTE*>("OK"), 3) != ERROR_ACCESS_DENIED)
            return 5;
        RegCloseKey(key);
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
