// The driver binding against the scanner driver library and the simulated
// device, and against stand-in libraries that lack an export or fail to
// initialise: silent loads at start, visible messages for a job's reload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_binding/scanner_binding.h"
#include "driver_binding/twain_key.h"
#include "driver_harness.h"
#include "temp_root.h"
#include "win/registry.h"
#include "win/root.h"

namespace {

using velto::ScannerBinding;

// Records what a load shows, in order.
struct RecordingView : velto::BindingView {
    // Holds only the progress, close and error calls, whose order among themselves matters;
    // captions and flags are kept apart.
    std::vector<std::string> events;
    std::vector<int> captions;
    std::vector<int> errors;  // status code, or -text id for a text
    // A count and not a flag, so that a window opened twice and closed once, or closed without
    // being opened, leaves a value other than 0.
    int progressOpen = 0;
    bool phoneBook = false;
    bool hourglass = false;

    void ShowInitProgress() override {
        ++progressOpen;
        events.push_back("progress");
    }
    void CloseInitProgress() override {
        --progressOpen;
        events.push_back("close");
    }
    // Keeps the last state only: a test can tell that the hourglass was taken away, not that it
    // was ever shown.
    void SetHourglass(bool on) override { hourglass = on; }
    void SetConnectionCaption(int textId) override { captions.push_back(textId); }
    void SetPhoneBookShown(bool present) override { phoneBook = present; }
    // The kind decides which argument counts. A status code is a BYTE and stays at 0 or above,
    // while a text id is stored negated: 155 is a status code, -10217 is text 10217.
    void ShowError(BYTE statusCode, int textId, int kind) override {
        errors.push_back(kind != 0 ? statusCode : -textId);
        events.push_back("error");
    }
};

std::string LibraryPath(const std::string& name) { return (mfptest::BinDir() / name).string(); }
std::string FakeDriver(const std::string& flavour) { return LibraryPath("libvelto_fake_driver_" + flavour + ".so"); }

// Creating a key that exists just opens it, so a second call replaces the path and the next
// OpenScannerDriver loads the other library.
void SetDriverPath(const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, velto::kTwainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "DLLPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
}

// The count lives in the root's settings and not in the library, so it can still be read after the
// unload and adds up over several loads. It reads 0 when nothing has been recorded.
long Terminated() { return plat::RootSettingInt("fakedriver.terminated", 0); }

// GoogleTest builds a new fixture for each test, so driver path, termination count and recorded
// calls start afresh. The bindings are locals of the test bodies and are gone before the view they
// report to.
class BindingTest : public ::testing::Test {
protected:
    mfptest::TempRoot root_;
    RecordingView view_;
};

TEST_F(BindingTest, BindsTheDriverLibraryAgainstTheDevice) {
    // Declared before the binding, so the device is there for the load and is destroyed after the
    // binding.
    rt552ctest::SimulatedDevice device;
    SetDriverPath(LibraryPath("libRT552C.so"));
    ScannerBinding binding(view_);
    ASSERT_EQ(binding.OpenScannerDriver(), 1);
    EXPECT_EQ(binding.ScannerConnected, 1);
    EXPECT_EQ(view_.captions, std::vector<int>{velto::kScannerBindingTexts.onLine});
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_EQ(binding.Functions().BoundCount(), velto::kDriverFunctionCount);
    // The device's extended record, marked as read from it.
    EXPECT_EQ(binding.ScannerAbility.Reserved76 & 1u, 1u);
    EXPECT_GT(binding.ScannerAbility.MaxWidth, 0);
    EXPECT_FALSE(view_.hourglass);
    // The simulated device carries a phone book.
    EXPECT_EQ(binding.PhoneBookPresent, 1);
    EXPECT_TRUE(view_.phoneBook);

    // The table can be used, under the lock, until the library is unloaded.
    {
        // The lock is held for the call through the table and released at the end of the block,
        // before the unload that empties the table.
        auto lock = binding.Lock();
        BYTE adf = 9;
        EXPECT_EQ(binding.Functions().GetADFStatus(&adf), 1);
    }
    // Module and function table go together, but ScannerConnected stays 1, so that flag alone does
    // not show that the functions can be called.
    binding.UnloadScannerDriver();
    EXPECT_EQ(binding.DriverModule(), nullptr);
    EXPECT_EQ(binding.Functions().BoundCount(), 0);
    EXPECT_EQ(binding.ScannerConnected, 1);  // only the device search clears it
}

TEST_F(BindingTest, FailedInitialisationIsSilentAtStartAndShownForAJob) {
    rt552ctest::SimulatedDevice device;
    // The device answers nothing: InitializeScanner fails with a status code.
    SetDriverPath(FakeDriver("init_scanner_fails"));
    ScannerBinding binding(view_);
    // ShowDriverProgress has not been set yet, which makes this a silent load: it fails with no
    // message in the view.
    EXPECT_EQ(binding.OpenScannerDriver(), 0);
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_EQ(binding.DriverModule(), nullptr);
    EXPECT_EQ(binding.Functions().BoundCount(), 0);
    // The library is terminated even though its InitializeScanner failed, and before it is let go.
    EXPECT_EQ(Terminated(), 1);
    EXPECT_TRUE(view_.captions.empty());  // a failed InitializeScanner leaves the caption

    // The same binding tries again, now as for a job. The positive 155 below shows that the status
    // code is reported, not a text.
    binding.ShowDriverProgress = 1;
    EXPECT_EQ(binding.OpenScannerDriver(), 0);
    EXPECT_EQ(view_.errors, std::vector<int>{155});
    // The progress window has to be closed before the error appears, or the two would be on screen
    // together.
    EXPECT_EQ(view_.events, (std::vector<std::string>{"progress", "close", "error"}));
    EXPECT_EQ(view_.progressOpen, 0);
    EXPECT_FALSE(view_.hourglass);
    EXPECT_EQ(binding.ScannerConnected, 0);
}

TEST_F(BindingTest, LibraryWithoutInitializeScannerIsUnusable) {
    SetDriverPath(FakeDriver("no_init_scanner"));
    for (const int visible : {0, 1}) {
        // Clears what the previous round recorded; the termination count is not part of the view
        // and keeps growing.
        view_ = RecordingView();
        ScannerBinding binding(view_);
        binding.ShowDriverProgress = visible;
        EXPECT_EQ(binding.OpenScannerDriver(), 0);
        // Unlike a failed InitializeScanner, which leaves the caption alone, a missing one sets it
        // to off line.
        EXPECT_EQ(view_.captions, std::vector<int>{velto::kScannerBindingTexts.offLine});
        EXPECT_TRUE(view_.errors.empty()) << "no message even for a job's load";
        EXPECT_EQ(binding.DriverModule(), nullptr);
        EXPECT_EQ(binding.Functions().BoundCount(), 0);
    }
    // One termination for each of the two rounds, although neither load succeeded.
    EXPECT_EQ(Terminated(), 2);
}

TEST_F(BindingTest, MissingOrOverlongLibraryPath) {
    // 3 + 130 + 11 = 144 characters.
    const std::string overlong = "c:\\" + std::string(130, 'd') + "\\RT552C.DLL";
    // The empty path has to come first: it stands for a registry without DLLPATH, and after a
    // later round the value would already be there.
    for (const std::string& path : {std::string(), std::string("c:\\nowhere\\RT552C.DLL"), overlong}) {
        view_ = RecordingView();
        if (!path.empty()) SetDriverPath(path);
        ScannerBinding binding(view_);
        EXPECT_EQ(binding.OpenScannerDriver(), 0) << path;
        EXPECT_TRUE(view_.errors.empty());
        binding.ShowDriverProgress = 1;
        EXPECT_EQ(binding.OpenScannerDriver(), 0);
        // Exactly one entry, because the silent attempt before it added none. All three paths end
        // in the same text, and the caption stays untouched.
        EXPECT_EQ(view_.errors, std::vector<int>{-10217}) << path;
        EXPECT_TRUE(view_.captions.empty());
    }
}

TEST_F(BindingTest, ReloadTerminatesOnceAndFollowsThePhoneBook) {
    SetDriverPath(FakeDriver("phone_book"));
    ScannerBinding binding(view_);
    ASSERT_EQ(binding.OpenScannerDriver(), 1);
    EXPECT_EQ(binding.PhoneBookPresent, 1);
    EXPECT_TRUE(view_.phoneBook);
    // The basic record only: the extended one is built from it.
    EXPECT_EQ(binding.ScannerAbility.Reserved76, 0u);
    // The lengths are given explicitly, so the comparison does not depend on a NUL after the
    // characters.
    EXPECT_EQ(std::string(binding.ScannerAbility.Product, 8), "FAKESCAN");
    EXPECT_EQ(std::string(binding.ScannerAbility.Revision, 4), "1.02");
    EXPECT_EQ(binding.ScannerAbility.MaxWidth, 2550);
    EXPECT_EQ(binding.ScannerAbility.MaxLength, 3508);
    EXPECT_EQ(binding.ScannerAbility.Value84, 2551);
    EXPECT_EQ(binding.ScannerAbility.Value86, 4200);
    EXPECT_EQ(binding.ScannerAbility.OpticalResolution, 600);
    const WORD resolutions[4] = {1200, 2400, 1200, 2400};
    EXPECT_EQ(std::memcmp(binding.ScannerAbility.Resolutions, resolutions, sizeof resolutions), 0);
    EXPECT_EQ(binding.ScannerAbility.ImageTypes, 7);
    EXPECT_EQ(binding.ScannerAbility.Sources, 3);
    EXPECT_EQ(binding.ScannerAbility.HalftoneCount1, 9);
    EXPECT_EQ(Terminated(), 0);

    SetDriverPath(FakeDriver("complete"));
    // Opening while a library is loaded terminates the old one first, which brings the count from
    // 0 to 1, and the phone book state then follows the new library.
    ASSERT_EQ(binding.OpenScannerDriver(), 1);
    EXPECT_EQ(Terminated(), 1);
    EXPECT_EQ(binding.PhoneBookPresent, 0);
    EXPECT_FALSE(view_.phoneBook);
    binding.UnloadScannerDriver();
    binding.UnloadScannerDriver();  // nothing loaded: nothing to terminate
    // One from the reload and one from the first unload; the second unload adds nothing.
    EXPECT_EQ(Terminated(), 2);
}

}  // namespace
