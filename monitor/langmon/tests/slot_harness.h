// The language monitor's function table in-process, in a fresh root, over
// the recording port monitor: helpers that open ports and start documents,
// and close whatever a test left open.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_port_monitor.h"
#include "slots.h"
#include "temp_root.h"
#include "win/monitor.h"

namespace langmontest {

class SlotHarness : public ::testing::Test {
protected:
    void SetUp() override {
        std::u16string root = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\RT552C Language Monitor";
        ASSERT_TRUE(langmon::InitializeMonitor(root.data(), &lm_));
    }
    void TearDown() override {
        for (HANDLE h : opened_) lm_.pfnClosePort(h);
    }

    // OpenPortEx over the fake; null when it fails.
    HANDLE Open(const std::u16string& name, MONITOR* table = nullptr) {
        std::u16string n = name, printer = u"Test Printer";
        HANDLE h = nullptr;
        if (!lm_.pfnOpenPortEx(n.data(), printer.data(), &h, table != nullptr ? table : fake_.Table()))
            return nullptr;
        opened_.push_back(h);
        return h;
    }
    void Close(HANDLE h) {
        std::erase(opened_, h);
        lm_.pfnClosePort(h);
    }
    BOOL Start(HANDLE port, DWORD job, const char16_t* printer = u"Test Printer", DWORD level = 2,
               const char16_t* document = u"Report", bool withInfo = true) {
        std::u16string p = printer != nullptr ? printer : u"", d = document != nullptr ? document : u"";
        DOC_INFO_2W info{document != nullptr ? d.data() : nullptr, nullptr, nullptr, 0, job};
        return lm_.pfnStartDocPort(port, printer != nullptr ? p.data() : nullptr, job, level,
                                   withInfo ? reinterpret_cast<LPBYTE>(&info) : nullptr);
    }

    mfptest::TempRoot root_;
    FakePortMonitor fake_;
    MONITOR lm_{};
    std::vector<HANDLE> opened_;
};

}  // namespace langmontest
