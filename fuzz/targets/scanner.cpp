// The scanner driver library, loaded as the panel loads it, running a fixed
// sequence of its exports while a peer driven by the input answers every
// request of the device endpoint in this process: the device descriptor,
// command blocks and their status bytes, REQUEST SENSE, INQUIRY, the
// information block, the display, flash, NVM, firmware, calibration and
// PRNU reads, and the image blocks of one scan, any of them failed, cut
// short, empty, too long or never answered. Every caller buffer is exactly
// the size the export documents, so a write past it is seen. The firmware
// file the download reads is written under the product name the peer's
// INQUIRY answer gives, and the firmware image reading (product name,
// version texts) also runs on it directly.
//
// Input: the sequence's choices (see Choices), a length-prefixed firmware
// image (two bytes of length), then one answer per request in order, in the
// form of device_answers.h. Past the input's end every answer is an empty
// success.
//
// Once the input is used up the sequence is cut short: it stops after the
// first step (an export, or the whole scan from its parameters to StopScan)
// that asked for answers and got every one from past the input's end, then
// reads the status and terminates as at its end. Past the end the device
// describes itself with an empty descriptor, so every command's discovery
// fails after trying all 127 device names; the steps after that one would
// each run into that failure again. Nothing reachable is
// lost: an answer past the end is the one the bytes 00 00 00 give (00 for
// a write), so an input with those bytes written out for the requests of
// the step it stopped after goes on through the next steps as it did
// before, up to the next step that sees only the end. (An input that ends
// inside an answer or the image is, up to there, the same as one whose
// lengths are what is left, with zeros for the choices missing.)
//
// With MFP_FUZZ_WRITE_SEEDS=<folder> the target writes its seed corpus (the
// simulated device's answers to the same sequence, recorded in this form)
// and exits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_answers.h"
#include "device_recorder.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "rt552c/bind_export.h"
#include "rt552c/exports.h"
#include "rt552c/scan_parameter.h"
#include "rt552c/service_records.h"
#include "service_firmware_image.h"
#include "win/testing/device_peer.h"
#include "win/module.h"
#include "win/system.h"
#include "win/testing/system.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kOpInquiry = 0x12;
constexpr std::size_t kCommandBlock = 10;
constexpr std::size_t kInquiryProduct = 32;
constexpr std::uint32_t kMostFilled = 1 << 20;  // an INQUIRY answer names a product within its first 32 bytes

// The exports the sequence calls.
struct Exports {
#define MFP_EXPORT(name) decltype(&::name) name = rt552c::BindExport<decltype(&::name)>(module, #name)
    explicit Exports(HMODULE module) : module(module) {}
    HMODULE module;
    MFP_EXPORT(InitializeDriver);
    MFP_EXPORT(TerminateDriver);
    MFP_EXPORT(InitializeScanner);
    MFP_EXPORT(GetScannerAbility);
    MFP_EXPORT(GetScannerAbilityEx);
    MFP_EXPORT(GetScannerStatus);
    MFP_EXPORT(GetScannerStatusEx);
    MFP_EXPORT(ReadLcdInformation);
    MFP_EXPORT(GetLCD_String);
    MFP_EXPORT(GetControlPanelParm);
    MFP_EXPORT(ReadAppList);
    MFP_EXPORT(ReadFlashRAMInfo);
    MFP_EXPORT(ReadFlashRAMData);
    MFP_EXPORT(ReadNVMData);
    MFP_EXPORT(TestNVM);
    MFP_EXPORT(GetColorMatrix);
    MFP_EXPORT(DetectOtherAccessories);
    MFP_EXPORT(GetADFStatus);
    MFP_EXPORT(GetLightStatus);
    MFP_EXPORT(CheckPushButton);
    MFP_EXPORT(ReadAsicRegister);
    MFP_EXPORT(DetectFirmwareStatus);
    MFP_EXPORT(DownLoadFirmware);
    MFP_EXPORT(SaveFirmDebug);
    MFP_EXPORT(ReadCaliFormat);
    MFP_EXPORT(ReadPRNURaw);
    MFP_EXPORT(GetRawDataInfo);
    MFP_EXPORT(DoCalibration);
    MFP_EXPORT(SetScanParameter);
    MFP_EXPORT(StartScan);
    MFP_EXPORT(ReadScan);
    MFP_EXPORT(StopScan);
    MFP_EXPORT(GetBackgroundRaster);
#undef MFP_EXPORT
};

// The parameters of the sequence the input chooses.
struct Choices {
    std::uint16_t flashLength = 0;
    std::uint8_t flashKind = 0;
    std::uint16_t prnuLength = 0;
    std::uint8_t imageType = 0;
    std::uint8_t source = 0;
    std::uint16_t dpi = 0;
    std::uint16_t pixels = 0;
    std::uint16_t lines = 0;
    std::uint8_t chunkLines = 0;
    std::uint8_t strip = 0;

    static Choices Read(fuzz::Input& in) {
        Choices c;
        c.flashLength = in.U16();
        c.flashKind = in.U8();
        c.prnuLength = in.U16();
        c.imageType = in.U8();
        c.source = in.U8();
        c.dpi = in.U16();
        c.pixels = in.U16();
        c.lines = in.U16();
        c.chunkLines = in.U8();
        c.strip = in.U8();
        return c;
    }
    Bytes Encode() const {
        Bytes out;
        auto u8 = [&](std::uint8_t v) { out.push_back(v); };
        auto u16 = [&](std::uint16_t v) { u8(static_cast<std::uint8_t>(v)), u8(static_cast<std::uint8_t>(v >> 8)); };
        u16(flashLength), u8(flashKind), u16(prnuLength), u8(imageType), u8(source), u16(dpi), u16(pixels);
        u16(lines), u8(chunkLines), u8(strip);
        return out;
    }
};

std::filesystem::path SystemFolder() { return fuzz::TheRoot() / "c" / "windows" / "system32"; }

// What both peers share: the one endpoint there is, the last command block
// written (to know an INQUIRY answer when it comes) and the firmware file
// written for the product such an answer names.
class PeerBase : public plat::test::DevicePeer {
public:
    std::vector<std::string> Endpoints() override { return {"usbscan0"}; }
    bool Has(std::string_view endpoint) override { return endpoint == "usbscan0"; }
    std::optional<Bytes> Answer(std::string_view, const Bytes& request) override {
        std::lock_guard lock(mutex_);
        if (request.empty()) return std::nullopt;
        if (Exhausted()) {
            ++pastEnd_;
        } else {
            ++fromInput_;
        }
        std::optional<Bytes> answer = Next(request);
        if (request[0] == 'W' && request.size() == 1 + kCommandBlock) lastOpcode_ = request[1];
        if (request[0] == 'R' && lastOpcode_ == kOpInquiry && answer && answer->size() > 1) {
            lastOpcode_ = 0;
            PutFirmware(Bytes(answer->begin() + 1, answer->end()));
        }
        return answer;
    }
    void Begin(Bytes firmware) {
        firmware_ = std::move(firmware);
        lastOpcode_ = 0;
        RemoveFirmware();
    }
    // A step of the sequence begins; it ran past the input's end when it
    // asked for answers and got every one of them from past the end.
    void BeginStep() {
        std::lock_guard lock(mutex_);
        fromInput_ = pastEnd_ = 0;
    }
    bool StepRanPastEnd() {
        std::lock_guard lock(mutex_);
        return pastEnd_ > 0 && fromInput_ == 0;
    }
    void RemoveFirmware() {
        std::error_code ec;
        if (!firmwareFile_.empty()) std::filesystem::remove(firmwareFile_, ec);
        firmwareFile_.clear();
    }

protected:
    virtual std::optional<Bytes> Next(const Bytes& request) = 0;
    // No byte of the input is left for the next answer.
    virtual bool Exhausted() const = 0;

private:
    void PutFirmware(const Bytes& inquiry) {
        if (inquiry.size() < kInquiryProduct) return;
        BYTE padded[96] = {};
        std::memcpy(padded, inquiry.data(), std::min(inquiry.size(), sizeof padded));
        const std::string product = rt552c::ProductName(padded);
        if (!rt552c::SafeFileStem(product)) return;
        RemoveFirmware();
        firmwareFile_ = SystemFolder() / (product + ".bin");
        fuzz::PutFile(firmwareFile_, std::string(firmware_.begin(), firmware_.end()));
    }

    std::mutex mutex_;  // the library's scan reader asks from a thread of its own
    std::uint8_t lastOpcode_ = 0;
    unsigned fromInput_ = 0;  // answers of the current step
    unsigned pastEnd_ = 0;
    Bytes firmware_;
    std::filesystem::path firmwareFile_;
};

// Answers from the input.
class FuzzPeer final : public PeerBase {
public:
    void Begin(fuzz::Input* in, Bytes firmware) {
        in_ = in;
        PeerBase::Begin(std::move(firmware));
    }

private:
    std::optional<Bytes> Next(const Bytes& request) override { return fuzz::AnswerFrom(*in_, request); }
    bool Exhausted() const override { return in_->empty(); }

    fuzz::Input* in_ = nullptr;
};

// Answers from the simulated device, written down in the input's form.
class RecordingPeer final : public PeerBase {
public:
    fuzz::DeviceRecorder device;

private:
    std::optional<Bytes> Next(const Bytes& request) override { return device.Answer("usbscan0", request); }
    bool Exhausted() const override { return false; }
};

const Exports& TheExports() {
    static const Exports* exports = [] {
        fuzz::TheRoot();
        std::filesystem::create_directories(SystemFolder());
        std::filesystem::create_directories(fuzz::TheRoot() / "c" / "windows" / "temp");
        // Pauses and polls of the library cost no time. Its only pauses are
        // the settling after a command; its scan reader thread and the
        // caller wait for each other on condition variables, never on the
        // clock, so a pause need not yield (a system call per command).
        plat::test::UseTestClock(0, plat::test::TestSleep::NoYield);
        HMODULE module = LoadLibraryA("RT552C.DLL");
        if (!module) std::abort();
        return new Exports(module);
    }();
    return *exports;
}

// A caller buffer of exactly n bytes (at least one, so that its address is
// a heap block of its own).
Bytes Buffer(std::size_t n) { return Bytes(n == 0 ? 1 : n, 0xEE); }

void RunSequence(const Exports& x, const Choices& c, PeerBase& peer) {
    BYTE a = 0, b = 0, d = 0, code = 0;
    DWORD codeEx = 0;
    peer.BeginStep();
    if (!x.InitializeDriver()) return;
    SCANNER_ABILITY basic{};
    SCANNER_ABILITY_EX ability{};
    LCD_INFO display{};
    BYTE textSize = 32, parameter = 0, state = 0;
    DWORD crc = 0;
    FLASH_INFO flash{};
    WORD button = 0;
    SCAN_PARAMETER p{};
    const std::function<void()> steps[] = {
        [&] { x.InitializeScanner(); },
        [&] { x.GetScannerAbility(&basic); },
        [&] { x.GetScannerAbilityEx(&ability); },
        [&] { x.GetScannerStatus(&a, &b, &d, &code); },
        [&] { x.GetScannerStatusEx(&a, &b, &d, &codeEx); },
        [&] { x.ReadLcdInformation(&display); },
        [&] {
            Bytes text = Buffer(32);
            x.GetLCD_String(text.data(), &textSize);
        },
        [&] { x.GetControlPanelParm(1, &parameter); },
        [&] { x.ReadAppList(&crc); },
        [&] { x.ReadFlashRAMInfo(&flash); },
        [&] {
            const DWORD flashLength = c.flashLength % 0x9001;
            Bytes flashData = Buffer(flashLength);
            x.ReadFlashRAMData(flashData.data(), flashLength, static_cast<BYTE>(c.flashKind % 10));
        },
        [&] {
            Bytes nvm = Buffer(70);
            x.ReadNVMData(nvm.data());
        },
        [&] { x.TestNVM(); },
        [&] {
            Bytes matrix = Buffer(48);
            x.GetColorMatrix(matrix.data());
        },
        [&] {
            Bytes accessories = Buffer(3);
            x.DetectOtherAccessories(accessories.data(), 3);
        },
        [&] { x.GetADFStatus(&state); },
        [&] { x.GetLightStatus(&state); },
        [&] { x.CheckPushButton(&button); },
        [&] { x.ReadAsicRegister(0x10, &state); },
        [&] {
            Bytes firmwareStatus = Buffer(8);
            x.DetectFirmwareStatus(firmwareStatus.data());
        },
        [&] { x.DownLoadFirmware(0); },
        [&] { x.SaveFirmDebug(); },
        [&] {
            Bytes format = Buffer(32);
            x.ReadCaliFormat(format.data());
        },
        [&] {
            DWORD prnuLength = c.prnuLength % 0x4001;
            Bytes prnu = Buffer(prnuLength);
            x.ReadPRNURaw(prnu.data(), &prnuLength);
        },
        [&] {
            Bytes raw = Buffer(34);
            x.GetRawDataInfo(raw.data());
        },
        [&] { x.DoCalibration(0, 0, 0); },
        // One small scan: the image blocks and the reader thread's handling
        // of short, failed and lying answers.
        [&] {
            p.ImageType = static_cast<BYTE>(c.imageType % 5);
            p.Source = static_cast<BYTE>(c.source % 6);
            p.BitsPerPixel = p.ImageType <= 1 ? 1 : p.ImageType == 4 ? 24 : 8;
            const WORD dpis[] = {75, 100, 150, 200, 300, 600, 1200};
            p.XResolution = p.YResolution = dpis[c.dpi % 7];
            p.Pixels = static_cast<WORD>(c.pixels % 2049);
            p.Lines = static_cast<WORD>(c.lines % 257);
            p.Descriptor61 = static_cast<BYTE>(c.strip % 9);
            if (!x.SetScanParameter(&p) || !x.StartScan()) return;
            const DWORD lineBytes = (DWORD{p.Pixels} * p.BitsPerPixel + 7) / 8;
            const DWORD chunk = 1 + c.chunkLines % 64;
            for (DWORD done = 0; done < p.Lines;) {
                const DWORD n = std::min<DWORD>(chunk, p.Lines - done);
                Bytes image = Buffer(std::size_t{n} * lineBytes);
                if (!x.ReadScan(nullptr, image.data(), n * lineBytes)) break;
                done += n;
            }
            x.StopScan();
        },
        [&] {
            const DWORD stripLength = DWORD{p.Descriptor61} * ((DWORD{p.Pixels} * p.BitsPerPixel + 7) / 8);
            Bytes strip = Buffer(stripLength);
            x.GetBackgroundRaster(strip.data(), stripLength);
        },
    };
    // InitializeDriver's discovery is the first step.
    if (!peer.StepRanPastEnd()) {
        for (const auto& step : steps) {
            peer.BeginStep();
            step();
            if (peer.StepRanPastEnd()) break;
        }
    }
    x.GetScannerStatus(&a, &b, &d, &code);
    x.TerminateDriver();
}

// The firmware image reading on the image itself: its own first bytes taken
// as an INQUIRY answer name the product looked for.
void ReadImage(const Bytes& image) {
    BYTE inquiry[96] = {};
    if (!image.empty()) std::memcpy(inquiry, image.data(), std::min(image.size(), sizeof inquiry));
    const std::string product = rt552c::ProductName(inquiry);
    rt552c::SafeFileStem(product);
    rt552c::VersionNumber(reinterpret_cast<const char*>(image.data()), image.size());
    rt552c::ImageVersion(image, product);
    rt552c::ImageVersion(image, "");
}

void WriteSeed(const Exports& x, const std::filesystem::path& file, const Choices& c, const std::string& firmware) {
    RecordingPeer peer;
    plat::test::SetDevicePeer(&peer);
    peer.Begin(Bytes(firmware.begin(), firmware.end()));
    RunSequence(x, c, peer);
    peer.RemoveFirmware();
    plat::test::SetDevicePeer(nullptr);
    Bytes seed = c.Encode();
    seed.push_back(static_cast<std::uint8_t>(firmware.size()));
    seed.push_back(static_cast<std::uint8_t>(firmware.size() >> 8));
    seed.insert(seed.end(), firmware.begin(), firmware.end());
    seed.insert(seed.end(), peer.device.recorded.begin(), peer.device.recorded.end());
    fuzz::PutFile(file, std::string(seed.begin(), seed.end()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const Exports& x = TheExports();
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    const std::filesystem::path dir(folder);
    // A firmware image naming the simulated device's product with a version
    // above the device's, so that the download sends it.
    std::string firmware(64, '\0');
    firmware += "RT552C";
    firmware.resize(firmware.size() + 10, ' ');
    firmware += "9.99";
    firmware.resize(firmware.size() + 64, '\x5A');
    Choices grey;
    grey.flashLength = 0x100, grey.flashKind = 3, grey.prnuLength = 64 * 6;
    grey.imageType = 2, grey.source = 0, grey.dpi = 2, grey.pixels = 96, grey.lines = 40, grey.chunkLines = 16;
    grey.strip = 2;
    WriteSeed(x, dir / "flatbed_grey", grey, firmware);
    Choices colour = grey;
    colour.imageType = 4, colour.pixels = 64, colour.lines = 24, colour.chunkLines = 7, colour.flashKind = 1;
    colour.flashLength = 0x8000;
    WriteSeed(x, dir / "flatbed_colour", colour, "");
    Choices feeder = grey;
    feeder.imageType = 0, feeder.source = 1, feeder.dpi = 4, feeder.pixels = 256, feeder.lines = 100;
    feeder.chunkLines = 63, feeder.flashKind = 8, feeder.strip = 0;
    WriteSeed(x, dir / "feeder_lineart", feeder, firmware);
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzPeer* peer = [] {
        auto* p = new FuzzPeer;
        plat::test::SetDevicePeer(p);
        return p;
    }();
    const Exports& x = TheExports();
    fuzz::Input in(data, size);
    const Choices choices = Choices::Read(in);
    const Bytes firmware = in.Bytes(in.U16());
    ReadImage(firmware);
    peer->Begin(&in, firmware);
    RunSequence(x, choices, *peer);
    peer->RemoveFirmware();
    return 0;
}
