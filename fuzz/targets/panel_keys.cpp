// The panel's device button thread, one round of its loop: the key interface
// found among the HID endpoints, its identity read and matched against the
// TWAIN key's ids, the scanner driver library (the real libRT552C.so) loaded
// and the display information read, then key reports read until a read
// fails, each turned into its driver call (the application list and its
// checksum, built from VELTO.INI) or its request to the scan dialog. A peer
// driven by the input answers every request of both endpoints in order:
// the identity, the driver's scanner requests and the reports, any of them
// failed, short, empty or too long; past the input's end the device
// vanishes, which ends the round.
//
// Input: answers in the form of device_answers.h.
//
// With MFP_FUZZ_WRITE_SEEDS=<folder> the target writes its seed corpus (the
// simulated device's answers to a round with a few key presses) and exits.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "destinations/settings_file.h"
#include "device_answers.h"
#include "device_recorder.h"
#include "driver_binding/scanner_binding.h"
#include "driver_binding/twain_key.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "polling_device.h"
#include "win/testing/device_peer.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/system.h"
#include "win/testing/system.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct QuietView : velto::BindingView, velto::PollingView {
    void ShowInitProgress() override {}
    void CloseInitProgress() override {}
    void SetHourglass(bool) override {}
    void SetPhoneBookShown(bool) override {}
    void ShowError(BYTE, int, int) override {}
    void SetConnectionCaption(int) override {}
    void SelectScanEntry(int) override {}
    void PostPanelRequest(WPARAM, LPARAM) override {}
    void ShowMailBusyWarning() override {}
};

class Peer : public plat::test::DevicePeer {
public:
    std::vector<std::string> Endpoints() override { return {"usbscan0", "hid0"}; }
    // The driver opens the device for every command, and tries every scanner
    // name when a descriptor is refused: answered without building the list.
    bool Has(std::string_view name) override { return name == "usbscan0" || name == "hid0"; }
    std::optional<Bytes> Answer(std::string_view name, const Bytes& request) override {
        std::lock_guard lock(mutex_);
        if (recorder) return recorder->Answer(name, request);
        if (!in || in->empty()) return std::nullopt;
        return fuzz::AnswerFrom(*in, request);
    }
    fuzz::Input* in = nullptr;
    fuzz::DeviceRecorder* recorder = nullptr;

private:
    std::mutex mutex_;  // the driver's scan reader would ask from a thread of its own
};

void SetText(const char* name, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, velto::kTwainKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        std::abort();
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

Peer& ThePeer() {
    static Peer* peer = [] {
        const auto& root = fuzz::TheRoot();
        std::filesystem::create_directories(root / "c" / "windows" / "system32");
        std::filesystem::create_directories(root / "c" / "windows" / "temp");
        plat::test::UseTestClock();
        const std::filesystem::path library = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                                              "libRT552C.so";
        SetText("DLLPATH", library.string());
        SetText("VID", "7A3E");
        SetText("PID", "6B15");
        fuzz::PutFile(root / "c" / "VELTO.INI",
                      "[ApInfo]\r\nApNumber=4\r\n[0]\r\nFName=Papyrant|0\r\n[1]\r\nFName=Mail\r\n"
                      "[3]\r\nFName=Papyrant|3\r\n");
        // Held for the process, so that each round's load and unload does
        // not map the library anew.
        if (!LoadLibraryA(library.c_str())) std::abort();
        auto* p = new Peer;
        plat::test::SetDevicePeer(p);
        return p;
    }();
    return *peer;
}

void RunRound() {
    QuietView view;
    velto::ScannerBinding binding(view);
    std::atomic<int> origin{0}, appIndex{0}, mailBusy{0};
    velto::DevicePolling polling(binding, view, velto::PollingPanel{origin, appIndex, mailBusy}, "c:\\VELTO.INI");
    polling.RunRound();
    polling.ForgetDeferredCalls();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Peer& peer = ThePeer();
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    const std::filesystem::path dir(folder);
    // Reports: id, type and command, sub-command and argument.
    const std::vector<std::pair<const char*, std::vector<Bytes>>> seeds = {
        {"list_checksum_then_list", {{0, 0x02, 0x00}, {0, 0x10, 0x00}}},
        {"scan_key", {{0, 0x00, 0x10}}},
        {"application_keys_and_cancel", {{0, 0x00, 0x23}, {0, 0x00, 0x29}, {0, 0x04, 0x00}}},
        {"short_report_then_key", {{0, 0x02}, {0, 0x02, 0x00}}},
        {"no_keys", {}},
    };
    for (const auto& [name, reports] : seeds) {
        fuzz::DeviceRecorder recorder;
        recorder.keyReports.assign(reports.begin(), reports.end());
        peer.recorder = &recorder;
        RunRound();
        peer.recorder = nullptr;
        fuzz::PutFile(dir / name, std::string(recorder.recorded.begin(), recorder.recorded.end()));
    }
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Peer& peer = ThePeer();
    fuzz::Input in(data, size);
    peer.in = &in;
    RunRound();
    peer.in = nullptr;
    return 0;
}
