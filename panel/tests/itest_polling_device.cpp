// The device button thread's search against the simulated device: its HID
// interface found by the registry's ids, key presses queued in the device
// reaching the right request, the display list accepted by the device, and
// the device going away and coming back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_list_crc.h"
#include "driver_binding/twain_key.h"
#include "driver_harness.h"
#include "panel_test_device.h"
#include "panel_test_setup.h"
#include "polling_device.h"
#include "service_state.h"
#include "temp_root.h"
#include "win/registry.h"

namespace {

using namespace paneltest;
using velto::DevicePolling;
using velto::ScannerBinding;
using Request = std::pair<WPARAM, LPARAM>;

// What the binding and the search show, in order; safe from both threads.
struct RecordingView : velto::BindingView, velto::PollingView {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> captions;
    std::vector<Request> requests;
    std::vector<int> selections;
    int warnings = 0;

    void ShowInitProgress() override {}
    void CloseInitProgress() override {}
    void SetHourglass(bool) override {}
    void SetPhoneBookShown(bool) override {}
    void ShowError(BYTE, int, int) override {}
    void SetConnectionCaption(int textId) override { Record([&] { captions.push_back(textId); }); }
    void SelectScanEntry(int item) override { Record([&] { selections.push_back(item); }); }
    void PostPanelRequest(WPARAM wParam, LPARAM lParam) override {
        Record([&] { requests.emplace_back(wParam, lParam); });
    }
    void ShowMailBusyWarning() override { Record([&] { ++warnings; }); }

    void Record(const std::function<void()>& change) {
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }
    // Waits (bounded) until done() holds under the lock.
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), done);
    }
};

bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class PollingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTwainValue("DLLPATH", (mfptest::BinDir() / "libRT552C.so").string());
        ASSERT_TRUE(settings_.WriteInteger("ApInfo", "ApNumber", 4));
        ASSERT_TRUE(settings_.WriteString("3", "FName", "Papyrant|3"));
    }
    void TearDown() override {
        if (round_.joinable()) {
            device_->Vanish();
            round_.join();
        }
    }

    void StartRound() {
        if (round_.joinable()) round_.join();
        round_ = std::thread([this] { polling_.RunRound(); });
    }
    void Press(const std::string& key) {
        std::string out;
        ASSERT_TRUE(device_->Control("key " + key, out)) << out;
    }
    mfpsim::scanner::DisplayState Display() {
        mfpsim::scanner::DisplayState copy;
        device_->WithState([&](mfpsim::DeviceState& s) { copy = s.Part<mfpsim::scanner::DisplayState>(); });
        return copy;
    }

    mfptest::TempRoot root_;
    rt552ctest::SimulatedDevice device_{WithHid()};
    destinations::SettingsFile settings_{"c:\\VELTO.INI"};
    RecordingView view_;
    ScannerBinding binding_{view_};
    std::atomic<int> jobOrigin_{0}, appIndex_{0}, mailBusy_{0};
    DevicePolling polling_{binding_, view_, velto::PollingPanel{jobOrigin_, appIndex_, mailBusy_}, "c:\\VELTO.INI"};
    std::thread round_;
};

TEST_F(PollingDeviceTest, KeysBecomeRequestsAndTheListIsAccepted) {
    SetTwainValue("VID", "7A3E");
    SetTwainValue("PID", "6B15");
    StartRound();
    ASSERT_TRUE(WaitUntil([&] { return polling_.Blocked(); }));  // reading reports
    EXPECT_EQ(binding_.ScannerConnected, 1);
    EXPECT_EQ(binding_.ShowDriverProgress, 0);
    // The driver's own caption on its load, then the search's.
    EXPECT_EQ(view_.captions,
              (std::vector<int>{velto::kScannerBindingTexts.onLine, velto::kScannerBindingTexts.onLine}));
    EXPECT_EQ(polling_.DisplayInformation().MaxEntries, 10);
    EXPECT_EQ(polling_.DisplayInformation().EntrySize, 9);

    // The application key with index 3; a short report before it is no key.
    std::string out;
    ASSERT_TRUE(device_->Control("hid-report 00 02", out));
    Press("0 0 2 3");
    ASSERT_TRUE(view_.WaitFor([&] { return !view_.requests.empty(); }));
    EXPECT_EQ(view_.requests.back(), Request(3, velto::kRequestScanToEntry));
    EXPECT_EQ(appIndex_, 3);
    EXPECT_EQ(jobOrigin_, velto::kJobFromDevice);

    // The scan key selects the document application's item.
    Press("0 0 1 0");
    ASSERT_TRUE(view_.WaitFor([&] { return view_.requests.size() == 2; }));
    EXPECT_EQ(view_.requests.back(), Request(0, velto::kRequestScanDialog));
    EXPECT_EQ(view_.selections, std::vector<int>{3});

    // While a mail is written the application key only warns.
    mailBusy_ = 1;
    Press("0 0 2 1");
    ASSERT_TRUE(view_.WaitFor([&] { return view_.warnings == 1; }));
    EXPECT_EQ(appIndex_, 1);
    mailBusy_ = 0;

    Press("0 4 0 0");
    ASSERT_TRUE(view_.WaitFor([&] { return view_.requests.size() == 3; }));
    EXPECT_EQ(view_.requests.back(), Request(0, velto::kRequestCancel));

    // A whole-list request before any list was built sends nothing.
    Press("1 0 0 0");
    // The checksum request: the list is built and its checksum sent.
    Press("0 2 1 7");
    ASSERT_TRUE(WaitUntil([&] { return Display().listCrc != 0; }));
    EXPECT_EQ(polling_.ReportArgument(), 7);
    EXPECT_TRUE(Display().appList.empty());

    // The whole list: four entries of nine bytes, the document application first.
    Press("1 0 0 0");
    ASSERT_TRUE(WaitUntil([&] { return !Display().appList.empty(); }));
    std::vector<BYTE> expected{0, 0, 0, 0, 0, 0, 0, 4};
    for (const char* name : {"Papyrant", "Image   ", "Email   ", "Paint   "}) expected.insert(expected.end(), name, name + 9);
    const std::uint16_t crc = velto::Crc16(expected.data() + 4, static_cast<int>(expected.size() - 4));
    expected[2] = static_cast<BYTE>(crc >> 8);
    expected[3] = static_cast<BYTE>(crc);
    const mfpsim::scanner::DisplayState display = Display();
    EXPECT_EQ(display.appList, expected);
    EXPECT_EQ(display.listCrc, crc);
    EXPECT_EQ(display.listsRefused, 0u);
    EXPECT_EQ(polling_.ListChecksum(), crc);
}

TEST_F(PollingDeviceTest, DeviceGoneAndBackReloadsTheDriver) {
    SetTwainValue("VID1", "7a3e");  // the second pair; the first is empty
    SetTwainValue("PID1", "6b15");
    StartRound();
    ASSERT_TRUE(WaitUntil([&] { return polling_.Blocked(); }));  // reading reports
    device_->Vanish();
    round_.join();
    EXPECT_EQ(polling_.Found(), 0);
    EXPECT_EQ(binding_.ScannerConnected, 0);
    EXPECT_EQ(view_.captions.back(), velto::kScannerBindingTexts.offLine);

    // While it is gone a round finds nothing and stays off line.
    polling_.RunRound();
    EXPECT_EQ(view_.captions.back(), velto::kScannerBindingTexts.offLine);

    ASSERT_TRUE(device_->Appear());
    const std::size_t before = view_.captions.size();
    StartRound();
    ASSERT_TRUE(WaitUntil([&] { return polling_.Blocked(); }));  // reading reports
    EXPECT_EQ(binding_.ScannerConnected, 1);
    {
        std::lock_guard lock(view_.mutex);
        // Loaded again through the binding (its caption), then on line.
        EXPECT_EQ(std::vector<int>(view_.captions.begin() + static_cast<long>(before), view_.captions.end()),
                  (std::vector<int>{velto::kScannerBindingTexts.onLine, velto::kScannerBindingTexts.onLine}));
    }
    Press("0 4 0 0");
    ASSERT_TRUE(view_.WaitFor([&] { return !view_.requests.empty(); }));
    EXPECT_EQ(view_.requests.back(), Request(0, velto::kRequestCancel));
}

TEST_F(PollingDeviceTest, RoundsThatFindNothing) {
    struct Case {
        const char* vid;
        const char* pid;
        const char* vid1;  // tried after the first pair
    } const cases[] = {
        {nullptr, nullptr, nullptr},   // no ids at all
        {"7A3F", "6B15", nullptr},     // another vendor
        {"0x7A3E", "6B15", "7A3E"},    // no hexadecimal text: the round ends, the next pair is not tried
        {"7A3E", "", nullptr},         // an empty text matches nothing
    };
    for (const Case& c : cases) {
        SetTwainValue("VID", c.vid ? c.vid : "");
        SetTwainValue("PID", c.pid ? c.pid : "");
        SetTwainValue("VID1", c.vid1 ? c.vid1 : "");
        SetTwainValue("PID1", c.vid1 ? "6B15" : "");
        view_.captions.clear();
        polling_.RunRound();  // returns: nothing is read
        EXPECT_EQ(view_.captions, std::vector<int>{velto::kScannerBindingTexts.offLine}) << (c.vid ? c.vid : "none");
        EXPECT_EQ(binding_.DriverModule(), nullptr);
        EXPECT_EQ(polling_.Found(), 0);
    }
}

TEST_F(PollingDeviceTest, KeyCommandQueuesOneReportOfFourNibbles) {
    std::string out;
    for (const char* bad : {"key 0 0 1", "key 16 0 0 0", "key 0 0 x 0", "key 0 0 1 0 0"})
        EXPECT_FALSE(device_->Control(bad, out)) << bad;
    ASSERT_TRUE(device_->Control("key 1 2 3 15", out)) << out;
    std::vector<std::uint8_t> queued;
    device_->WithState([&](mfpsim::DeviceState& s) {
        ASSERT_EQ(s.hidReports.size(), 1u);
        queued = s.hidReports.front();
    });
    EXPECT_EQ(queued, (std::vector<std::uint8_t>{0x00, 0x12, 0x3F}));
}

TEST_F(PollingDeviceTest, DriverThatDoesNotLoadReadsNoReportsAndStaysOffLine) {
    SetTwainValue("VID", "7A3E");
    SetTwainValue("PID", "6B15");
    SetTwainValue("DLLPATH", "c:\\missing\\RT552C.DLL");
    // Round after round the device is there but unusable: the caption never
    // says on line, so it does not flip between the two texts.
    for (int round = 0; round < 2; ++round) {
        polling_.RunRound();  // returns without reading
        EXPECT_EQ(binding_.ScannerConnected, 0);
        EXPECT_EQ(polling_.Found(), 0);
    }
    EXPECT_EQ(view_.captions, std::vector<int>(4, velto::kScannerBindingTexts.offLine));
    Press("0 4 0 0");
    EXPECT_TRUE(view_.requests.empty());

    // Once the driver loads, the next round is on line and reads reports.
    SetTwainValue("DLLPATH", (mfptest::BinDir() / "libRT552C.so").string());
    view_.captions.clear();
    StartRound();
    ASSERT_TRUE(WaitUntil([&] { return polling_.Blocked(); }));
    std::lock_guard lock(view_.mutex);
    EXPECT_EQ(view_.captions,
              (std::vector<int>{velto::kScannerBindingTexts.onLine, velto::kScannerBindingTexts.onLine}));
}

}  // namespace
