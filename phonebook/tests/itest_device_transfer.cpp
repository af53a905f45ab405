// The phone book through the scanner driver library against the simulated
// device: download its book, upload an edited one, download it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_book_rig.h"

namespace {

using namespace phonebook;

// Rows are dropped because the test checks the PhoneBook itself; enablings are counted, so a load
// that found no tag shows as 0.
struct ListView : TransferView {
    int transferEnabled = 0;
    std::vector<int> messages;
    void EnableAndClearLists() override {}
    void AddRow(ListId, const std::string&, const std::string&, const std::string&, bool) override {}
    void ShowFirstGroup() override {}
    void EnableTransferCommands() override { ++transferEnabled; }
    void DisableTransferCommands() override {}
    void ShowMessage(int textId, int) override { messages.push_back(textId); }
};

TEST(PhoneBookDevice, UploadAndDownloadAgain) {
    phonebooktest::DeviceBookRig rig;
    ASSERT_TRUE(rig.Ready());
    BindingFlash& flash = rig.flash;
    const CharMap& map = rig.map;

    PhoneBook book;
    ListView view;
    PhoneBookTransfer t(book, flash, view, map);
    t.DownPHBKBtnClick();
    ASSERT_EQ(view.transferEnabled, 1) << "the device's book carries the tag";
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(book.speedDial[0].flag, 255u);

    // The texts keep to A, B, 1 and 2, the only characters the rig's table.ini maps in both
    // directions.
    book.speedDial[12] = {"AB", "12", 12};
    book.oneTouch[2] = {"BA", "21", 102};
    // A flag from 112 to 117 marks a key that holds a group, so it needs no texts.
    book.oneTouch[0] = {"", "", 112};
    book.Slot(0, 0) = 12;
    // This must follow the download on the same object: FlashWriteSize starts at 0 and only a load
    // sets it, and a size below the record's fails without a write.
    t.UploadBtnClick();
    EXPECT_EQ(view.messages, std::vector<int>{kTransferTexts.uploadDone});

    // A fresh book and transfer, so the values below can only have come from the device.
    PhoneBook again;
    ListView againView;
    PhoneBookTransfer u(again, flash, againView, map);
    u.DownPHBKBtnClick();
    EXPECT_EQ(again.speedDial[12].name, "AB");
    EXPECT_EQ(again.speedDial[12].number, "12");
    EXPECT_EQ(again.speedDial[12].flag, 12u);
    EXPECT_EQ(again.oneTouch[2].name, "BA");
    EXPECT_EQ(again.oneTouch[0].flag, 112u);
    EXPECT_EQ(again.Slot(0, 0), 12);
    EXPECT_EQ(again.Slot(0, 1), 255);
    EXPECT_TRUE(againView.messages.empty());
}

}  // namespace
