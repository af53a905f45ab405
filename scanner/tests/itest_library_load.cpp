// Loading the library: the process count in the shared section, several
// processes loading at once, a stale count, and a lock that cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver_harness.h"
#include "probe_process.h"
#include "shared_section.h"
#include "win/error.h"
#include "win/root.h"
#include "win/sync.h"

namespace {

using namespace rt552ctest;

class SharedCount {
public:
    SharedCount()
        : data_(static_cast<rt552c::SharedData*>(
              plat::MapSharedSection(rt552c::kSharedSectionName, sizeof(rt552c::SharedData)))) {
        EXPECT_NE(data_, nullptr);
    }
    ~SharedCount() { plat::UnmapSharedSection(data_); }
    LONG Get() const { return data_->instanceCount; }
    void Set(LONG count) { data_->instanceCount = count; }

private:
    rt552c::SharedData* data_;
};

TEST(ScannerLibraryLoad, CountsTheProcessesThatHaveItLoaded) {
    mfptest::TempRoot root;
    SharedCount count;
    EXPECT_EQ(count.Get(), 0);
    {
        Driver driver;
        EXPECT_EQ(count.Get(), 1);
        {
            Driver again;  // a second load in the same process is the same library
            EXPECT_EQ(count.Get(), 1);
        }
    }
    EXPECT_EQ(count.Get(), 0);
}

TEST(ScannerLibraryLoad, StaleCountDoesNotStopTheLoad) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    SharedCount count;
    count.Set(5);  // left by processes that ended without unloading
    Driver driver;
    ASSERT_TRUE(driver.Loaded());
    EXPECT_EQ(driver.InitializeDriver(), 1);
    EXPECT_EQ(driver.InitializeScanner(), 1);
}

TEST(ScannerLibraryLoad, ProcessesLoadingAtOnceAllGetTheLock) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    std::vector<std::unique_ptr<ProbeProcess>> probes;
    for (int i = 0; i < 4; ++i)
        probes.push_back(std::make_unique<ProbeProcess>("probe" + std::to_string(i),
                                                        std::vector<std::string>{"init", "scanner"}));
    for (auto& probe : probes) {
        EXPECT_EQ(probe->Wait(), 0);
        auto results = probe->Results();
        EXPECT_EQ(results["load"], "1");
        EXPECT_EQ(results["init"], "1");
        EXPECT_EQ(results["scanner"], "1");
    }
}

TEST(ScannerLibraryLoad, FailsWhenTheLockCannotBeMade) {
    mfptest::TempRoot root;
    // The folder of the named mutexes is taken by a file: no mutex can be made.
    std::filesystem::path sync = plat::Root() / "run" / "sync";
    std::filesystem::remove_all(sync);
    std::ofstream(sync).put('x');

    HMODULE module = LoadLibraryA("RT552C.DLL");
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    if (module) FreeLibrary(module);
}

}  // namespace
