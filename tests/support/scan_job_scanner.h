// The scanner side of the panel's scan-to and copy jobs without widgets,
// shared by the job tests and the scan-to bench: a page scan view that
// shows nothing (its messages kept when asked), and the simulated device's
// lamp ready at once with the driver library bound as the panel binds it.
// Header-only, so that the benchmarks use it without the test libraries.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "driver_binding/scanner_binding.h"
#include "lamp_state.h"
#include "mfpsim/device.h"
#include "page_scan_engine.h"
#include "quiet_binding_view.h"

namespace mfptest {

// The engine's view: nothing shown, no cancel; messages ("text <id>",
// "status <code>", each followed by " style <style>" when `withStyle` is
// set) go to `messages`.
struct QuietPageView : velto::PageScanView {
    std::vector<std::string> kept;
    std::vector<std::string>* messages = &kept;
    bool withStyle = false;
    void ShowText(int textId, int style) override { Keep("text " + std::to_string(textId), style); }
    void ShowStatus(BYTE code, int style) override { Keep("status " + std::to_string(code), style); }
    void ProgressNormal() override {}
    void ProgressOnTop() override {}
    void Repaint() override {}
    void SetProgress(int) override {}
    void CloseProgress() override {}
    void ShowWarmUp() override {}
    void WaitWarmUp(DWORD) override {}
    void PumpAndWait() override {}
    bool PollCancel() override { return false; }
    bool CancelRequested() override { return false; }
    void RequestDialogClose() override {}

private:
    void Keep(std::string message, int style) {
        if (withStyle) message += " style " + std::to_string(style);
        messages->push_back(std::move(message));
    }
};

// The device's lamp on and ready without a warm-up, the library at
// `library` loaded into the binding and the scanner marked connected, as
// the panel has it before a job; false when the library does not load.
inline bool ConnectScanner(mfpsim::Device& device, velto::ScannerBinding& binding, const std::string& library) {
    device.WithState([](mfpsim::DeviceState& s) {
        auto& lamp = s.Part<mfpsim::scanner::LampState>();
        lamp.warmUp = std::chrono::milliseconds(0);
        lamp.Apply(mfpsim::scanner::kLampOn);
    });
    if (binding.LoadScannerDriver(library) != 1) return false;
    binding.ScannerConnected = 1;
    return true;
}

}  // namespace mfptest
