// Downloads and uploads through the phone-book dialog and the scanner driver
// library against a scanner endpoint of the test's own that cuts the flash
// read short, fails it, or refuses a piece of the upload: what the dialog
// shows, which commands it leaves enabled, and what the device's book is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "binding_flash.h"
#include "fake_flash.h"
#include "forms_test_app.h"
#include "phbk_forms.h"
#include "scripted_scanner.h"
#include "quiet_binding_view.h"
#include "temp_root.h"

namespace {

using namespace phonebook;
using phonebooktest::ScriptedScanner;
using Faults = ScriptedScanner::Faults;

using QuietView = paneltest::QuietBindingView;

enum class Action { Download, Upload };
enum class DeviceBook { AsBefore, Uploaded };

struct Case {
    const char* name;
    Action action;
    Faults faults;
    int message;            // text id * 10 + style; 0: none
    bool commandsEnabled;   // upload and export afterwards
    int speedDialRows;
    DeviceBook deviceBook;
    int sums;               // sums the device got
};

// Cases print by name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"GoodDownload", Action::Download, {}, 0, true, 100, DeviceBook::AsBefore, 0},
    {"ReadCutShort", Action::Download, Faults{.readDelivers = 0x3000}, 610950, false, 0, DeviceBook::AsBefore, 0},
    {"ReadFails", Action::Download, Faults{.readFails = true}, 610950, false, 0, DeviceBook::AsBefore, 0},
    {"GoodUpload", Action::Upload, {}, 610931, true, 100, DeviceBook::Uploaded, 1},
    {"FirstPieceRefused", Action::Upload, Faults{.refusedPiece = 0}, 610940, true, 100, DeviceBook::AsBefore, 0},
    {"LastPieceRefused", Action::Upload, Faults{.refusedPiece = 1}, 610940, true, 100, DeviceBook::AsBefore, 0},
    {"PieceTakenShort", Action::Upload, Faults{.shortPiece = 0}, 610940, true, 100, DeviceBook::AsBefore, 0},
    {"SumRefused", Action::Upload, Faults{.sumStatus = 1}, 610940, true, 100, DeviceBook::AsBefore, 1},
};

class PhoneBookFlashFaults : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.c());
        std::ofstream((root_.c() / "table.ini").string())
            << "[Table]\n01=A\n02=B\n11=1\n12=2\n0041=1\n0042=2\n0031=17\n0032=18\n";
        ASSERT_EQ(binding_.LoadScannerDriver((mfptest::BinDir() / "libRT552C.so").string()), 1);
        PhoneBookServices s;
        s.LoadRcString = [](int id) {
            std::string text = "T";
            text += std::to_string(id);
            return text;
        };
        s.OwnString = [](int) { return std::string("1-Touch"); };
        s.ShowMessage = [this](plat::forms::Form*, int id, int style) { messages_.push_back(id * 10 + style); };
        s.PhoneBookPresent = [] { return true; };
        s.Device = &flash_;
        s.TableIniPath = "c:\\table.ini";
        book_.Bind(std::move(s), edit_, add_);
    }

    mfptest::TempRoot root_;
    const ScriptedScanner::Bytes original_ = phonebooktest::SampleImage();
    ScriptedScanner device_{original_};
    QuietView bindingView_;
    velto::ScannerBinding binding_{bindingView_};
    BindingFlash flash_{binding_};
    std::vector<int> messages_;
    bool appReady_ = (formstest::App(), true);  // before the forms
    PhBkFormBase book_{"TPhBkForm"};
    EditFormBase edit_{"TEditForm"};
    AddSpeedDialFormBase add_{"TAddSpeedDialForm"};
};

TEST_P(PhoneBookFlashFaults, MessagesCommandsAndTheDevicesBook) {
    const Case& c = GetParam();
    // A good download first, so that a failed load follows a good one and an
    // upload has a book to send.
    book_.FormShow();
    book_.DownPHBKBtnClick();
    ASSERT_TRUE(messages_.empty());
    ASSERT_TRUE(book_.UploadBtn->isEnabled());
    ASSERT_EQ(book_.Book.speedDial[5].name, "AB");
    book_.Book.speedDial[7] = {"BA", "21", 7};

    device_.SetFaults(c.faults);
    if (c.action == Action::Download)
        book_.DownPHBKBtnClick();
    else
        book_.UploadBtnClick();

    EXPECT_EQ(messages_, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    EXPECT_EQ(book_.UploadBtn->isEnabled(), c.commandsEnabled);
    EXPECT_EQ(book_.Exporttofile1->isEnabled(), c.commandsEnabled);
    EXPECT_EQ(book_.MenusPopUp(), c.commandsEnabled);
    EXPECT_EQ(book_.ListView2->topLevelItemCount(), c.speedDialRows);
    if (c.action == Action::Download && c.message != 0) {
        // Nothing of the partial image is taken: no dial, no group member.
        const auto& dials = book_.Book.speedDial;
        const auto& members = book_.Book.groups;
        EXPECT_EQ(std::count_if(dials.begin(), dials.end(), [](const PhoneRecord& d) { return d.flag != 255; }), 0);
        EXPECT_EQ(std::count_if(members.begin(), members.end(), [](BYTE s) { return s != 255; }), 0);
    }
    const ScriptedScanner::Bytes deviceBook = device_.Book();
    if (c.deviceBook == DeviceBook::AsBefore) {
        EXPECT_TRUE(deviceBook == original_) << "the device's book changed";
    } else {
        EXPECT_TRUE(deviceBook == book_.Book.deviceImage);
        EXPECT_EQ(deviceBook[0x2004 + 7 * 63], 2) << "the edited dial, in device codes";
    }
    EXPECT_EQ(device_.SumsReceived(), c.sums);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneBookFlashFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
