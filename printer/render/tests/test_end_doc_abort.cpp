// DrvEndDoc of an aborted job (the engine's abort or ED_ABORTDOC) writes
// nothing more and gives the job's writer up at once.
#include <gtest/gtest.h>

#include "page_entries.h"
#include "render_job_fixture.h"
#include "win/testing/gdi.h"

namespace {

class EndDocAbortTest : public rendertest::JobFixture {
protected:
    void TearDown() override {
        if (surface_ != nullptr) EngUnlockSurface(surface_);
        JobFixture::TearDown();
    }
    SURFOBJ* surface_ = nullptr;
};

TEST_F(EndDocAbortTest, AbortedJobsAreReleasedWithoutTheJobEnd) {
    for (const bool engineAbort : {false, true}) {
        SCOPED_TRACE(engineAbort);
        auto& r = Build(Settings());
        surface_ = EngLockSurface(r.deviceSurface);
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        ASSERT_TRUE(render::DrvStartPage(surface_));
        const size_t before = Stream().size();
        if (engineAbort) plat::test::SetEngineAbort(r.engineDevice, true);
        // The application's abandon ends well; a job the engine aborted
        // reports its failure.
        EXPECT_EQ(render::DrvEndDoc(surface_, engineAbort ? 0 : ED_ABORTDOC), engineAbort ? FALSE : TRUE);
        plat::test::SetEngineAbort(r.engineDevice, false);
        EXPECT_EQ(Stream().size(), before);  // no trailer, no job end
        EXPECT_EQ(r.job, nullptr);
        EXPECT_EQ(r.output, nullptr);
        EXPECT_FALSE(r.flags & render::kFlagJobOpen);
        EngUnlockSurface(std::exchange(surface_, nullptr));
        render::DisableSurface(record_);
        render::DisablePDEV(std::exchange(record_, nullptr));
    }
    // The writer is free: a new job of the process starts at once.
    auto& r = Build(Settings());
    surface_ = EngLockSurface(r.deviceSurface);
    EXPECT_TRUE(render::DrvStartDoc(surface_, nullptr, 2));
    EXPECT_TRUE(render::DrvEndDoc(surface_, 0));
}

}  // namespace
