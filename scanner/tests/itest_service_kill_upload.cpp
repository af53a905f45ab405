// A host killed with SIGKILL at a random moment while it uploads phone-book
// transfer records: the device's phone book is the one before or a whole
// uploaded one, never half, and the next host's upload goes through (after
// one refusal when the killed host left half a record in the device).
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <numeric>
#include <random>

#include "kill_writer.h"
#include "service_harness.h"
#include "service_state.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::FlashState;

Bytes Record(char name) {
    Bytes record(0x8078, 0);
    std::memcpy(record.data(), "FPEX", 4);
    std::memcpy(record.data() + 120, "KBHP", 4);
    std::memset(record.data() + 124, name, 4);
    return record;
}

class KillDuringUpload : public ServiceTest {
protected:
    Bytes PhoneBook() {
        Bytes book;
        WithState([&](mfpsim::DeviceState& s) { book = s.Part<FlashState>().phoneBook; });
        return book;
    }
    // Uploads the record from this process: whether the device took it.
    bool TryUpload(char name) {
        Bytes record = Record(name);
        const std::uint32_t sum = std::accumulate(record.begin(), record.end(), std::uint32_t{0});
        BYTE sumBytes[4] = {BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)};
        return api.WriteFlashRAMData(record.data(), static_cast<DWORD>(record.size()), 2) == 1 &&
               api.WriteFlashRAMData(sumBytes, 4, 2) == 1;
    }
    // The phone book an upload that must go through leaves.
    Bytes Upload(char name) {
        EXPECT_TRUE(TryUpload(name));
        return PhoneBook();
    }

    KilledHosts hosts{device};
};

TEST_F(KillDuringUpload, ThePhoneBookIsTheOldOrAWholeNewOne) {
    const Bytes a = Upload('A');
    const Bytes b = Upload('B');
    ASSERT_NE(a, b);
    std::mt19937 rng(20261218);
    const int kills = mfptest::KillCount(200);
    int refusedOnce = 0;
    for (int i = 0; i < kills; ++i) {
        hosts.KillDuring("uploadloop", rng, 5, 200);
        if (HasFatalFailure()) return;
        const Bytes now = PhoneBook();
        ASSERT_TRUE(now == a || now == b) << "kill " << i << ": a phone book of neither upload";
        // The next host's upload, from this process: when the killed host
        // left half a record in the device, the device refuses it (never
        // takes it as done) and keeps its phone book; the one after works.
        const char name = i % 2 == 0 ? 'A' : 'B';
        if (!TryUpload(name)) {
            ++refusedOnce;
            ASSERT_EQ(PhoneBook(), now) << "kill " << i;
            ASSERT_TRUE(TryUpload(name)) << "kill " << i;
        }
        ASSERT_EQ(PhoneBook(), name == 'A' ? a : b) << "kill " << i;
    }
    std::cout << "[ kill ] phone-book upload: " << kills << " kills, " << refusedOnce
              << " left half a record\n";
}

}  // namespace
