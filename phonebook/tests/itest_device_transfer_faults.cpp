// The phone book's download and upload through the scanner driver library
// under each fault the simulated device injects, on the image's transfer
// and (for a download) on every command: the transfer reports its failure
// (a download whose flash information cannot be read finds no book, as on
// a device without one), the host's book keeps nothing of a failed download
// and its transfer commands are off, the device's book is the one before
// (or, where the device did its part and only the answer failed, the whole
// uploaded one), the process lock is free for another process, and the
// transfer works again once the fault is cleared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_book_rig.h"
#include "probe_process.h"
#include "service_state.h"

namespace {

using namespace phonebook;
using mfpsim::scanner::FlashState;

struct ListView : TransferView {
    std::vector<int> messages;
    void EnableAndClearLists() override {}
    void AddRow(ListId, const std::string&, const std::string&, const std::string&, bool) override {}
    void ShowFirstGroup() override {}
    void EnableTransferCommands() override { commandsEnabled = true; }
    void DisableTransferCommands() override { commandsEnabled = false; }
    bool commandsEnabled = false;
    void ShowMessage(int textId, int) override { messages.push_back(textId); }
};

struct FaultRow {
    const char* name;
    const char* fault;  // for every READ and WRITE until cleared
    // The device ran the command and only its answer failed: an upload may
    // have been taken whole.
    bool answerOnly;
};

const FaultRow kFaults[] = {
    {"fail", "fail", false},
    {"short", "short", false},
    {"check", "check sense=3,0x15,0x04", false},
    {"status", "status value=8", true},
    // device.timeout_ms is 300 in this root.
    {"delay past the time-out", "delay ms=1500 stage=status", true},
    {"vanish", "vanish", false},
};

std::vector<BYTE> DeviceBook(rt552ctest::SimulatedDevice& device) {
    std::vector<BYTE> book;
    device->WithState([&](mfpsim::DeviceState& s) { book = s.Part<FlashState>().phoneBook; });
    return book;
}

TEST(PhoneBookDeviceFaults, EachFaultAgainstDownloadAndUpload) {
    phonebooktest::DeviceBookRig rig("300");
    ASSERT_TRUE(rig.Ready());
    rt552ctest::SimulatedDevice& device = rig.device;
    BindingFlash& flash = rig.flash;
    const CharMap& map = rig.map;

    enum class Scope { Download, Upload, EveryCommandOfADownload };
    int uploads = 0;
    for (const FaultRow& f : kFaults) {
        for (Scope scope : {Scope::Download, Scope::Upload, Scope::EveryCommandOfADownload}) {
            const bool upload = scope == Scope::Upload;
            SCOPED_TRACE(std::string(f.name) + (upload                                   ? ", upload"
                                                : scope == Scope::Download               ? ", download"
                                                                                         : ", every command of a download"));
            // A good download first: the host's book and the device's.
            PhoneBook book;
            ListView view;
            PhoneBookTransfer t(book, flash, view, map);
            t.DownPHBKBtnClick();
            ASSERT_TRUE(view.messages.empty());
            ASSERT_TRUE(view.commandsEnabled);
            const std::vector<BYTE> before = DeviceBook(device);
            book.speedDial[12] = {"AB", "12", 12};
            book.speedDial[13] = {"BA", std::to_string(++uploads), 13};

            const std::vector<std::string> where =
                scope == Scope::Download ? std::vector<std::string>{"op=0x28 type=0x6B"}
                : upload                 ? std::vector<std::string>{"op=0x2A type=0x86"}
                                         : std::vector<std::string>{"op=0x28", "op=0x2A"};
            for (const std::string& w : where) {
                std::string error;
                auto fault = mfpsim::Fault::Parse(std::string(f.fault) + " " + w + " times=0", &error);
                ASSERT_TRUE(fault) << error;
                device->Inject(*fault);
            }
            if (upload) {
                t.UploadBtnClick();
            } else {
                t.DownPHBKBtnClick();
            }
            device->ClearFaults();
            if (!device->Present()) {
                ASSERT_TRUE(device->Appear());
            }
            const std::vector<int> failed = upload                     ? std::vector<int>{kTransferTexts.uploadFailed}
                                            : scope == Scope::Download ? std::vector<int>{kTransferTexts.downloadFailed}
                                                                       : std::vector<int>{};
            EXPECT_EQ(view.messages, failed);
            if (!upload) {
                // Nothing of a failed read is taken, and nothing can be sent.
                for (const PhoneRecord& d : book.speedDial) EXPECT_EQ(d.flag, 255u);
                EXPECT_FALSE(view.commandsEnabled);
            }
            const std::vector<BYTE> after = DeviceBook(device);
            if (!(upload && f.answerOnly)) {
                EXPECT_TRUE(after == before) << "the device's book changed";
            } else if (after != before) {
                // Taken whole: it reads back as the book sent.
                PhoneBook again;
                ListView againView;
                PhoneBookTransfer u(again, flash, againView, map);
                u.DownPHBKBtnClick();
                EXPECT_EQ(again.speedDial[13].number, std::to_string(uploads));
            }

            // The process lock is free: another process initialises at once.
            rt552ctest::ProbeProcess other("other", {"init", "scanner"});
            EXPECT_EQ(other.Wait(), 0);
            EXPECT_EQ(other.Results()["scanner"], "1");

            // The fault cleared, the transfer goes through; where the device
            // ran the first piece of the record and its answer failed, it
            // holds part of a record and refuses the next upload once.
            view.messages.clear();
            if (upload) {
                book.speedDial[12] = {"AB", "12", 12};
                t.UploadBtnClick();
                if (f.answerOnly && view.messages == std::vector<int>{kTransferTexts.uploadFailed}) {
                    view.messages.clear();
                    t.UploadBtnClick();
                }
                EXPECT_EQ(view.messages, std::vector<int>{kTransferTexts.uploadDone});
            } else {
                t.DownPHBKBtnClick();
                EXPECT_TRUE(view.messages.empty());
                EXPECT_TRUE(view.commandsEnabled);
            }
        }
    }
}

}  // namespace
