// The panel's page scan under each fault the simulated device injects, at
// the scan window, the scan start and every read (the image blocks and the
// status reads among them): the page fails with one status message and no
// image, the process lock is free for another process at once, and the next
// page scans once the fault is cleared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_harness.h"
#include "page_scan_engine.h"
#include "probe_process.h"
#include "quiet_binding_view.h"
#include "scan_job_scanner.h"
#include "scan_test_support.h"
#include "temp_root.h"
#include "win/root.h"

namespace {

using velto::PageImage;
using velto::PageScanJob;

struct FaultRow {
    const char* name;
    const char* fault;
};

const FaultRow kFaults[] = {
    {"fail", "fail"},
    {"short", "short"},
    {"check", "check sense=3,0x15,0x04"},
    {"status", "status value=8"},
    // device.timeout_ms is 300 in this root.
    {"delay past the time-out", "delay ms=1500 stage=status"},
    {"vanish", "vanish"},
};

const char* const kWhere[] = {"op=0x24", "op=0x1B", "op=0x28"};

TEST(PageScanFaults, EachFaultAtTheWindowTheStartAndTheReads) {
    mfptest::TempRoot root;
    ASSERT_TRUE(plat::SetRootSetting("device.timeout_ms", "300"));
    rt552ctest::SimulatedDevice device;
    rt552ctest::LampReady(device);
    paneltest::QuietBindingView bindingView;
    velto::ScannerBinding binding(bindingView);
    ASSERT_EQ(binding.LoadScannerDriver((mfptest::BinDir() / "libRT552C.so").string()), 1);
    velto::PageScanSettings settings;
    PageScanJob job;
    job.ScanImageType = 1;
    job.ScanSizeIndex = 9;
    job.ScanDpi = 100;
    for (const FaultRow& f : kFaults) {
        for (const char* where : kWhere) {
            SCOPED_TRACE(std::string(f.name) + " at " + where);
            mfptest::QuietPageView view;
            view.withStyle = true;
            velto::PageScanEngine engine{binding, view, {}, settings};
            rt552ctest::Inject(device, (std::string(f.fault) + " " + where + " times=0").c_str());
            PageImage image;
            EXPECT_EQ(engine.ScanOnePage(job, image), 0);
            device->ClearFaults();
            if (!device->Present()) {
                ASSERT_TRUE(device->Appear());
            }
            EXPECT_TRUE(image.Empty());
            ASSERT_EQ(view.kept.size(), 1u);
            EXPECT_EQ(view.kept[0].rfind("status ", 0), 0u) << view.kept[0];
            EXPECT_NE(view.kept[0], "status 255 style 2");

            rt552ctest::ProbeProcess other("other", {"init", "scanner"});
            EXPECT_EQ(other.Wait(), 0);
            EXPECT_EQ(other.Results()["scanner"], "1");

            view.kept.clear();
            PageImage next;
            EXPECT_EQ(engine.ScanOnePage(job, next), 1);
            EXPECT_FALSE(next.Empty());
            EXPECT_TRUE(view.kept.empty());
        }
    }
}

}  // namespace
