// A host killed with SIGKILL at a random moment while it initialises the
// device's NVM or downloads firmware: the device keeps its NVM and firmware
// as before or as a whole new one, never half a transfer, and the next
// host's call goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>

#include "kill_transfer_data.h"
#include "kill_writer.h"
#include "service_harness.h"
#include "service_state.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::FirmwareState;
using mfpsim::scanner::NvmState;

// The NVM fields an initialisation writes after the initial image: the
// date, the identity text and the record's byte.
struct Field {
    std::size_t at, size;
};
constexpr Field kDate{0x1C, 6};
constexpr Field kFields[] = {kDate, {0x2E, 24}, {0x104, 1}};

bool SameField(const Bytes& a, const Bytes& b, Field f) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(f.at),
                      a.begin() + static_cast<std::ptrdiff_t>(f.at + f.size),
                      b.begin() + static_cast<std::ptrdiff_t>(f.at));
}

bool InAnyField(std::size_t i) {
    for (Field f : kFields)
        if (i >= f.at && i < f.at + f.size) return true;
    return false;
}

// The WRITE of a firmware image (data type 0x90).
bool IsImageWrite(const mfpsim::LogEntry& e) {
    return e.kind == mfpsim::LogKind::Command && e.data.size() == 10 && e.data[0] == 0x2A && e.data[2] == 0x90;
}

class KillDuringTransfer : public ServiceTest {
protected:
    Bytes Nvm() {
        Bytes nvm;
        WithState([&](mfpsim::DeviceState& s) { nvm = s.Part<NvmState>().bytes; });
        return nvm;
    }
    Bytes Initialize(char name) {
        std::vector<BYTE> record = NvmKillRecord(name);
        EXPECT_EQ(api.InitializeNVM(record.data()), TRUE);
        return Nvm();
    }
    FirmwareState Firmware() {
        FirmwareState fw;
        WithState([&](mfpsim::DeviceState& s) { fw = s.Part<FirmwareState>(); });
        return fw;
    }
    Bytes Download(char name) {
        const Bytes image = FirmwareKillImage(name);
        PutFile(SystemFile("RT552C.bin"), image);
        EXPECT_EQ(api.DownLoadFirmware(0), TRUE);
        return image;
    }
    KilledHosts hosts{device};
};

TEST_F(KillDuringTransfer, TheNvmIsTheOldOrAWholeNewImage) {
    const Bytes a = Initialize('A');
    const Bytes b = Initialize('B');
    ASSERT_NE(a, b);
    // The initial image alone: the fields still 0.
    Bytes initial = a;
    for (Field f : kFields) std::fill_n(initial.begin() + static_cast<std::ptrdiff_t>(f.at), f.size, 0);
    std::mt19937 rng(20261220);
    const int kills = mfptest::KillCount(200);
    int midInitialisation = 0;
    for (int i = 0; i < kills; ++i) {
        // Timed by the device's progress: killed after a random one of the
        // first two initialisations' 38 writes, up to 5 ms into the next
        // (a time from the loop's start lands, under load, mostly before
        // the first write).
        const std::size_t writes = std::uniform_int_distribution<std::size_t>(1, 38)(rng);
        hosts.KillDuring("nvmloop", rng, 0, 5,
                         [&] { return device.Entries(mfpsim::LogKind::Command).size() >= writes; });
        if (HasFatalFailure()) return;
        const Bytes now = Nvm();
        ASSERT_EQ(now.size(), a.size());
        for (std::size_t at = 0; at < now.size(); ++at) {
            if (InAnyField(at)) continue;
            ASSERT_EQ(now[at], a[at]) << "kill " << i << ": NVM byte " << at;
        }
        for (Field f : kFields)
            ASSERT_TRUE(SameField(now, initial, f) || SameField(now, a, f) || SameField(now, b, f))
                << "kill " << i << ": the field at " << f.at << " is half of one write";
        if (now != a && now != b) ++midInitialisation;
        // The next host's initialisation leaves its whole image.
        const char name = i % 2 == 0 ? 'A' : 'B';
        const Bytes after = Initialize(name);
        for (Field f : kFields) {
            if (f.at == kDate.at) continue;
            ASSERT_TRUE(SameField(after, name == 'A' ? a : b, f)) << "kill " << i;
        }
    }
    std::cout << "[ kill ] NVM initialisation: " << kills << " kills, " << midInitialisation
              << " between two of its writes\n";
}

TEST_F(KillDuringTransfer, TheFirmwareIsTheOldOrAWholeNewImage) {
    const Bytes a = Download('A');
    const Bytes b = Download('B');
    ASSERT_NE(a, b);
    ASSERT_EQ(Firmware().lastImage, b);
    // The device answers the first piece of each image late, so that many
    // kills land with part of the image sent.
    std::string error;
    auto slow = mfpsim::Fault::Parse("delay ms=20 stage=data op=0x2A type=0x90 times=0", &error);
    ASSERT_TRUE(slow) << error;
    device->Inject(*slow);
    std::mt19937 rng(20261221);
    const int kills = mfptest::KillCount(200);
    int midTransfer = 0;
    for (int i = 0; i < kills; ++i) {
        // Timed from the image's command on: the host writes the image file
        // before each download, which under load can take longer than the
        // whole wait.
        hosts.KillDuring("firmwareloop", rng, 0, 60, [&] {
            const auto log = device->Log();
            return std::any_of(log.begin(), log.end(), IsImageWrite);
        });
        if (HasFatalFailure()) return;
        // Connections whose download's data phase the kill cut short.
        std::map<std::uint64_t, std::uint64_t> sent;  // by connection: data bytes of a WRITE 0x90
        for (const auto& e : device->Log()) {
            if (IsImageWrite(e)) sent[e.connection] = 0;
            else if (e.kind == mfpsim::LogKind::DataOut && sent.contains(e.connection))
                sent[e.connection] += e.length;
        }
        for (const auto& [connection, bytes] : sent)
            if (bytes < a.size() + 4) ++midTransfer;
        const FirmwareState fw = Firmware();
        ASSERT_TRUE(fw.lastImage == a || fw.lastImage == b) << "kill " << i << ": an image of " << fw.lastImage.size()
                                                            << " bytes";
        ASSERT_EQ(fw.badSums, 0u) << "kill " << i << ": a cut-short image reached the sum check";
        const char name = i % 2 == 0 ? 'A' : 'B';
        const Bytes image = Download(name);
        ASSERT_EQ(Firmware().lastImage, image) << "kill " << i;
    }
    std::cout << "[ kill ] firmware download: " << kills << " kills, " << midTransfer
              << " in the middle of an image\n";
}

}  // namespace
