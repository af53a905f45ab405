// The page scan engine against the scanner driver library and the simulated
// device: flatbed and feeder pages checked against the device's test image,
// the colour library present and missing, the lamp warm-up, ESC, a jam, an
// empty feeder and a refused scan parameter record.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver_harness.h"
#include "error_message.h"
#include "lamp_state.h"
#include "page_scan_engine.h"
#include "quiet_binding_view.h"
#include "scan_test_support.h"
#include "temp_root.h"

namespace {

using namespace std::chrono_literals;
using velto::PageImage;
using velto::PageScanJob;

using paneltest::QuietBindingView;

// Records what the engine shows; ESC is pressed at the cancelAtPoll-th poll.
struct RecordingView : velto::PageScanView {
    // One ordered log for all kinds of calls, so a test can check that one thing came before
    // another, such as "normal" before a status.
    std::vector<std::string> events;
    // Counts polls while cancelAtPoll is set; at zero the short-circuit in PollCancel leaves the
    // count alone.
    int polls = 0;
    int cancelAtPoll = 0;
    bool cancelled = false;
    std::chrono::milliseconds warmUpSleep{0};

    void ShowText(int textId, int style) override {
        events.push_back("text " + std::to_string(textId) + " style " + std::to_string(style));
    }
    void ShowStatus(BYTE code, int style) override {
        events.push_back("status " + std::to_string(code) + " style " + std::to_string(style));
    }
    void ProgressNormal() override { events.push_back("normal"); }
    // This call and Repaint leave no event, so the tests that compare the whole event list do not
    // depend on how often the engine makes them.
    void ProgressOnTop() override {}
    void Repaint() override {}
    // Percentages go to a list of their own, as in the events they would break the exact
    // comparisons.
    void SetProgress(int percent) override { progress.push_back(percent); }
    void CloseProgress() override { events.push_back("close"); }
    void ShowWarmUp() override { events.push_back("warm-up"); }
    void WaitWarmUp(DWORD milliseconds) override {
        // The wait asked for is written down, but the thread sleeps for warmUpSleep instead. A
        // wait of 60000 ms costs the test nothing by default, or 200 ms where the lamp needs real
        // time to pass.
        events.push_back("wait " + std::to_string(milliseconds));
        std::this_thread::sleep_for(warmUpSleep);
    }
    void PumpAndWait() override {}
    bool PollCancel() override {
        // ESC stays pressed once reached. With cancelAtPoll 2 the first poll gives false, the
        // second sets cancelled, and each later poll gives true until a test clears the flag.
        if (cancelAtPoll != 0 && ++polls == cancelAtPoll) cancelled = true;
        return cancelled;
    }
    // Reads the flag without counting, so it does not move the poll at which ESC is pressed.
    bool CancelRequested() override { return cancelled; }
    void RequestDialogClose() override { events.push_back("dialog close"); }

    std::vector<int> progress;
};

// Messages only, without the style changes around them.
std::vector<std::string> Messages(const std::vector<std::string>& events) {
    // The entries keep their order; rfind with position 0 tests for a prefix and does not search
    // the rest of the text.
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind("text", 0) == 0 || e.rfind("status", 0) == 0) out.push_back(e);
    return out;
}

class PageScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lamp starts ready so that a normal page shows no warm-up; the two lamp tests switch
        // it off again themselves.
        rt552ctest::LampReady(device_);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an
        // unloaded driver.
        ASSERT_EQ(binding_.LoadScannerDriver((mfptest::BinDir() / "libRT552C.so").string()), 1);
    }
    // Engines made in one test share the binding, the view and the settings, so view_.events goes
    // on growing across them. The default argument stands for a missing colour library.
    velto::PageScanEngine Engine(velto::IccFunctions icc = {}) { return {binding_, view_, icc, settings_}; }

    // Every interior pixel of the page equals the test image at the
    // request's window and resolution.
    void ExpectTestImage(const PageImage& image, const SCAN_PARAMETER& p, int samples) {
        // Takes every third pixel of every third row, about one in nine, and all samples of each.
        // A page of 150 x 200 gives 50 x 67 positions before Interior drops those it does not
        // accept.
        int checked = 0;
        int wrong = 0;
        for (int j = 0; j < image.Height(); j += 3)
            for (int i = 0; i < image.Width(); i += 3)
                for (int s = 0; s < samples; ++s) {
                    if (!rt552ctest::Interior(p, i, j, s, 8)) continue;
                    ++checked;
                    const BYTE got = image.Row(j)[i * samples + s];
                    // The increment sits in the condition, so each mismatch is counted but only
                    // the first four are printed.
                    if (got != rt552ctest::Expected(p, i, j, s) && ++wrong < 5)
                        ADD_FAILURE() << "pixel " << i << "," << j << " sample " << s << ": " << int(got);
                }
        // Without a lower bound a page whose points were all skipped would pass with zero wrong
        // pixels.
        EXPECT_GT(checked, 100);
        EXPECT_EQ(wrong, 0);
    }

    // Members are built in this order and destroyed in reverse: the temporary root comes before
    // the device and the driver binding and outlives them, and each view or binding exists before
    // what takes it.
    mfptest::TempRoot root_;
    rt552ctest::SimulatedDevice device_;
    QuietBindingView bindingView_;
    velto::ScannerBinding binding_{bindingView_};
    RecordingView view_;
    velto::PageScanSettings settings_;
};

// The image type is 0 for line art, 1 for grey and 2 for colour, which is not the numbering of
// SCAN_PARAMETER: there grey becomes 2 and colour 4.
PageScanJob Job(int imageType, int sizeIndex, int dpi) {
    PageScanJob job;
    job.ScanImageType = imageType;
    job.ScanSizeIndex = sizeIndex;
    job.ScanDpi = dpi;
    return job;
}

TEST_F(PageScanTest, FlatbedGreyPageIsTheTestImageWithPaddedRows) {
    velto::PageScanEngine engine = Engine();
    PageImage image;
    // 150 x 200 hundredths at 100 dpi: 150 pixels, rows padded to 152 bytes.
    ASSERT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 1);
    EXPECT_TRUE(Messages(view_.events).empty());
    const SCAN_PARAMETER& p = engine.LastParameter();
    // No sheet was loaded, so the engine has to choose the flatbed, which is source 0.
    EXPECT_EQ(p.Source, 0);
    EXPECT_EQ(p.ImageType, 2);
    EXPECT_EQ(p.Left, 350 * 3 - 8);
    EXPECT_EQ(p.Channel, 2);
    EXPECT_EQ(p.Flags, 0x9000);
    EXPECT_EQ(image.Width(), 150);
    EXPECT_EQ(image.Height(), 200);
    EXPECT_EQ(image.BitsPerPixel(), 8);
    // A row of 150 one-byte pixels is rounded up to a multiple of four: 152.
    EXPECT_EQ(image.BytesPerLine(), 152);
    EXPECT_EQ(image.XResolution, 100);
    ASSERT_EQ(image.Palette().size(), 256u);
    // Entry n of the grey palette is the grey n, so a pixel's value is also its brightness; 77
    // stands in for the others.
    EXPECT_EQ(image.Palette()[77], (velto::PaletteEntry{77, 77, 77}));
    // Indexes 150 and 151 lie just past the last pixel. They must hold 0xFF in every row and not
    // bytes left over from a scan block.
    for (int j = 0; j < image.Height(); ++j) {
        EXPECT_EQ(image.Row(j)[150], 0xFF);
        EXPECT_EQ(image.Row(j)[151], 0xFF);
    }
    ExpectTestImage(image, p, 1);
    EXPECT_EQ(view_.progress.back(), 100);
    // The scan ended: the device was released, not cancelled.
    auto engineState = rt552ctest::Engine(device_);
    ASSERT_FALSE(engineState.releases.empty());
    EXPECT_FALSE(engineState.releases.back().cancel);
}

// A colour library that inverts each sample, and what it was given.
DWORD gInitialPixels = 0;
// The colour library is a pair of plain function pointers with no context argument, so the fakes
// report through globals. Nothing resets them, and gConverted adds up over calls.
DWORD gInitialBits = 0;
DWORD gConverted = 0;
BOOL WINAPI FakeInitial(DWORD pixels, DWORD bits) {
    gInitialPixels = pixels;
    gInitialBits = bits;
    return TRUE;
}
BOOL WINAPI FakeConvert(BYTE* source, BYTE* target, DWORD pixels) {
    // Three bytes per pixel are inverted, so 0 becomes 255. A copy without change would look the
    // same as a page that was not converted at all.
    for (DWORD i = 0; i < pixels * 3; ++i) target[i] = BYTE(255 - source[i]);
    gConverted += pixels;
    return TRUE;
}

TEST_F(PageScanTest, ColourPageWithAndWithoutTheColourLibrary) {
    // Declared outside the block because the converted page is compared with it after the first
    // engine is gone.
    PageImage plain;
    {
        velto::PageScanEngine engine = Engine();
        ASSERT_EQ(engine.ScanOnePage(Job(2, 9, 100), plain), 1);
        EXPECT_EQ(engine.LastParameter().ImageType, 4);
        EXPECT_EQ(plain.BitsPerPixel(), 24);
        // 150 pixels of three bytes make 450, rounded up to 452.
        EXPECT_EQ(plain.BytesPerLine(), 452);
        EXPECT_TRUE(plain.Palette().empty());
        ExpectTestImage(plain, engine.LastParameter(), 3);
    }
    PageImage converted;
    velto::PageScanEngine engine = Engine({FakeInitial, FakeConvert});
    ASSERT_EQ(engine.ScanOnePage(Job(2, 9, 100), converted), 1);
    EXPECT_EQ(gInitialBits, 8u);
    // The library is prepared for one block of whole rows: the block limit divided by the 450
    // bytes of a row, but at least two rows, times 150 pixels.
    EXPECT_EQ(gInitialPixels, std::max<DWORD>(2, velto::PageScanEngine::BlockLimit() / 450) * 150);
    // The blocks must add up to 30000 pixels, so no row is converted twice or left out.
    EXPECT_EQ(gConverted, 150u * 200u);
    // Stops at byte 450 to leave out the padding, which is not converted. The step of 5 is no
    // multiple of 3, so all three colour samples get their turn: bytes 0, 5 and 10 are samples 0,
    // 2 and 1.
    for (int j = 0; j < converted.Height(); j += 7)
        for (int i = 0; i < 450; i += 5) ASSERT_EQ(converted.Row(j)[i], 255 - plain.Row(j)[i]) << i << "," << j;
}

TEST_F(PageScanTest, LineArtPageHasAWhiteBlackPalette) {
    velto::PageScanEngine engine = Engine();
    PageImage image;
    ASSERT_EQ(engine.ScanOnePage(Job(0, 9, 100), image), 1);
    EXPECT_EQ(engine.LastParameter().ImageType, 0);
    EXPECT_EQ(image.BitsPerPixel(), 1);
    // Line art needs whole bytes of eight pixels. The 150 pixels of the grey page are no multiple
    // of 8, so the width differs here.
    EXPECT_EQ(image.Width() % 8, 0);
    ASSERT_EQ(image.Palette().size(), 2u);
    // A set bit is black: index 0 is white and index 1 is black.
    EXPECT_EQ(image.Palette()[0], (velto::PaletteEntry{255, 255, 255}));
    EXPECT_EQ(image.Palette()[1], (velto::PaletteEntry{0, 0, 0}));
}

// The default "To File" entry's page (A4 line art at 200 dpi from the
// feeder): the device takes it as 8-bit grey at 150 dpi, so its window
// carries 8 bits per pixel (about 2.2 MB a sheet); the host replicates,
// scales and thresholds it into the 1-bit page at 200 dpi.
TEST_F(PageScanTest, FeederLineArtIsTakenAsGreyAndReachesThePageAsOneBit) {
    rt552ctest::LoadSheets(device_, 1);
    velto::PageScanEngine engine = Engine();
    PageImage image;
    ASSERT_EQ(engine.ScanOnePage(Job(0, 0, 200), image), 1);
    const SCAN_PARAMETER& p = engine.LastParameter();
    EXPECT_EQ(p.ImageType, 0);
    EXPECT_EQ(p.BitsPerPixel, 1);
    EXPECT_EQ(p.Source, 1);
    // This is the window the device received, while p is what the engine asked of the driver; the
    // two differ in depth and resolution.
    const auto window = rt552ctest::Engine(device_).window;
    EXPECT_EQ(window.composition, 2);  // grey
    EXPECT_EQ(window.bitsPerSample, 8);
    EXPECT_EQ(window.xResolution, 150);
    EXPECT_EQ(window.bytesPerLine, window.Pixels());
    // A4 at 150 dpi is roughly 1240 x 1754 pixels, which at one byte each is about 2.17 million
    // bytes.
    EXPECT_NEAR(double(window.bytesPerLine) * window.lines, 2.2e6, 0.1e6);
    EXPECT_EQ(image.BitsPerPixel(), 1);
    EXPECT_EQ(image.Width(), int(p.Pixels));
    EXPECT_EQ(image.Height(), int(p.Lines));
    EXPECT_EQ(image.XResolution, 200);
    EXPECT_GE(image.BytesPerLine(), int(p.Pixels) / 8);
    // Padding to four bytes adds at most three, so the row stays below the packed size plus 4.
    EXPECT_LT(image.BytesPerLine(), int(p.Pixels) / 8 + 4);
}

TEST_F(PageScanTest, FeederPageWhenTheFeederHoldsPaperElseFlatbed) {
    rt552ctest::LoadSheets(device_, 1);
    velto::PageScanEngine engine = Engine();
    PageImage image;
    ASSERT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 1);
    EXPECT_EQ(engine.LastParameter().Source, 1);
    ExpectTestImage(image, engine.LastParameter(), 1);

    // The feeder is empty now: the next page comes from the flatbed.
    PageImage next;
    // The same engine is used again, so the source must be chosen for each page and not once per
    // engine.
    ASSERT_EQ(engine.ScanOnePage(Job(1, 9, 100), next), 1);
    EXPECT_EQ(engine.LastParameter().Source, 0);
    EXPECT_TRUE(Messages(view_.events).empty());
}

TEST_F(PageScanTest, JamStopsThePageWithTheStatusShown) {
    rt552ctest::LoadSheets(device_, 1);
    device_->WithState([](mfpsim::DeviceState& s) { s.Part<mfpsim::scanner::ScanEngine>().jamOnBlock = 1; });
    velto::PageScanEngine engine = Engine();
    PageImage image;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 0);
    EXPECT_TRUE(image.Empty());
    const std::vector<std::string> messages = Messages(view_.events);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("status ", 0), 0u);
    EXPECT_NE(messages[0], "status 255 style 2");
    // The status is the last event and "normal" comes right before it, so the progress window is
    // put back before the message is shown.
    EXPECT_EQ(view_.events.back(), messages[0]);
    EXPECT_EQ(view_.events[view_.events.size() - 2], "normal");
    // The process lock went with StopScan: the next page scans.
    PageImage next;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), next), 1);
}

TEST_F(PageScanTest, EscCancelsOnceAndReleasesTheDevice) {
    velto::PageScanEngine engine = Engine();
    PageImage image;
    // A4 at 150 dpi is large enough to arrive in several blocks; the small page of the other tests
    // might be finished before the second poll.
    view_.cancelAtPoll = 2;  // the check right after the first of three blocks
    EXPECT_EQ(engine.ScanOnePage(Job(1, 0, 150), image), 0);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(Messages(view_.events), std::vector<std::string>{"status 159 style 2"});
    // DoCancel's cancelling release, then StopScan's plain one.
    auto state = rt552ctest::Engine(device_);
    ASSERT_EQ(state.releases.size(), 2u);
    EXPECT_TRUE(state.releases[0].cancel);
    EXPECT_FALSE(state.releases[1].cancel);

    // Both must be cleared: the flag stays set once ESC was pressed, and a zero cancelAtPoll stops
    // the counting.
    view_.cancelAtPoll = 0;
    view_.cancelled = false;
    PageImage next;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), next), 1);
}

TEST_F(PageScanTest, RefusedScanParameterShowsTheStatusAndStartsNothing) {
    rt552ctest::Inject(device_, "fail op=0x24");
    velto::PageScanEngine engine = Engine();
    PageImage image;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 0);
    EXPECT_TRUE(image.Empty());
    const std::vector<std::string> messages = Messages(view_.events);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("status ", 0), 0u);
    // The refusal comes before the start command, so the device has counted no scan.
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 0u);
}

TEST_F(PageScanTest, RefusedStartIsShownOnce) {
    // Given without a repeat count, the fault is used up by the first page; the second one below
    // scans without the fault being cleared.
    rt552ctest::Inject(device_, "fail op=0x1B");
    velto::PageScanEngine engine = Engine();
    PageImage image;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 0);
    EXPECT_TRUE(image.Empty());
    const std::vector<std::string> messages = Messages(view_.events);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0], "status 255 style 2");
    // The driver is free for the next page.
    PageImage next;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), next), 1);
}

TEST_F(PageScanTest, LampWarmUpWaitsThenScans) {
    device_->WithState([](mfpsim::DeviceState& s) {
        auto& lamp = s.Part<mfpsim::scanner::LampState>();
        // The lamp needs 100 ms and the view sleeps 200 ms in its first wait, so the lamp is ready
        // when the engine looks again. The sleep has to stay longer than the warm-up.
        lamp.warmUp = 100ms;
        lamp.Apply(mfpsim::scanner::kLampOff);
    });
    view_.warmUpSleep = 200ms;
    velto::PageScanEngine engine = Engine();
    PageImage image;
    ASSERT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 1);
    EXPECT_EQ(view_.events, (std::vector<std::string>{"warm-up", "wait 60000"}));
    ExpectTestImage(image, engine.LastParameter(), 1);
}

TEST_F(PageScanTest, LampThatNeverWarmsUpClosesTheDialog) {
    device_->WithState([](mfpsim::DeviceState& s) {
        auto& lamp = s.Part<mfpsim::scanner::LampState>();
        // The view does not sleep here, so a lamp that needs an hour is still cold after both
        // waits.
        lamp.warmUp = 1h;
        lamp.Apply(mfpsim::scanner::kLampOff);
    });
    velto::PageScanEngine engine = Engine();
    PageImage image;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 0);
    EXPECT_TRUE(image.Empty());
    // The order matters: two waits, then the progress window is closed, the text is shown, and
    // only then is the dialog asked to close.
    EXPECT_EQ(view_.events, (std::vector<std::string>{"warm-up", "wait 60000", "wait 60000", "close",
                                                      "text 10216 style 1", "dialog close"}));
}

TEST_F(PageScanTest, AreaBelowHalfAnInchIsRefusedBeforeTheDevice) {
    // Set after SetUp has loaded the driver, so the load cannot put the device's own width back.
    binding_.ScannerAbility.MaxWidth = 400;  // 133 hundredths of an inch
    velto::PageScanEngine engine = Engine();
    PageImage image;
    EXPECT_EQ(engine.ScanOnePage(Job(1, 9, 100), image), 0);
    // The engine refuses this itself, so the user sees a text and not a device status.
    EXPECT_EQ(Messages(view_.events), std::vector<std::string>{"text 10237 style 0"});
    EXPECT_EQ(rt552ctest::Engine(device_).scans, 0u);
}

}  // namespace
