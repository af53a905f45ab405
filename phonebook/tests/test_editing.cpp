// Editing the working copy: the entry editor's checks, deletes and the
// group sweep, group members, the add list and the group commands.
#include <gtest/gtest.h>

#include "editing.h"

namespace {

using namespace phonebook;

// Every entry and slot empty, as after a load of an empty book.
PhoneBook EmptyBook() {
    PhoneBook book;
    for (auto& r : book.oneTouch) r = {"", "", kEmpty};
    for (auto& r : book.speedDial) r = {"", "", kEmpty};
    // Slots hold member codes and 0 is the code of dial #00, so an empty slot has to be 255, not
    // zero.
    book.groups.fill(kEmpty);
    return book;
}

// The number is cut at the first character that is not accepted: "12a34" becomes "12", and "a1"
// becomes nothing, which counts as an empty entry. Names may have 20 characters and numbers 40;
// one more is refused, not cut.
TEST(PhoneBookEditor, SaveChecksAndStores) {
    struct Case {
        const char* name;
        const char* number;
        int result;
        const char* stored;
    };
    for (const Case& c :
         {Case{"Ann", "12a34", 0, "12"}, Case{"Ann", "5 #*-9", 0, "5 #*-9"},
          Case{"   ", "1", kEditingTexts.emptyEntry, nullptr}, Case{"", "1", kEditingTexts.emptyEntry, nullptr},
          Case{"Ann", "a1", kEditingTexts.emptyEntry, nullptr}, Case{"12345678901234567890", "1", 0, "1"},
          Case{"123456789012345678901", "1", kEditingTexts.tooLong, nullptr},
          Case{"Ann", "1234567890123456789012345678901234567890", 0, "1234567890123456789012345678901234567890"},
          Case{"Ann", "12345678901234567890123456789012345678901", kEditingTexts.tooLong, nullptr}}) {
        PhoneBook book = EmptyBook();
        // The second argument false means a speed dial, whose flag is its own index; true means a
        // one-touch key.
        EXPECT_EQ(SaveEntry(book, false, 42, c.name, c.number), c.result) << c.name << " / " << c.number;
        if (c.stored) {
            EXPECT_EQ(book.speedDial[42].number, c.stored);
            EXPECT_EQ(book.speedDial[42].name, c.name);
            EXPECT_EQ(book.speedDial[42].flag, 42u);
        } else {
            EXPECT_EQ(book.speedDial[42].flag, 255u) << "nothing stored";
        }
    }
    PhoneBook book = EmptyBook();
    EXPECT_EQ(SaveEntry(book, false, 1, "Trail  ", "1"), 0);
    EXPECT_EQ(book.speedDial[1].name, "Trail  ") << "stored as typed";
    EXPECT_EQ(BoxText(book.speedDial[1].name), "Trail");
    EXPECT_EQ(BoxText("    "), "");
    // The length is passed because a plain literal would already end at the NUL, and BoxText would
    // not be put to the test.
    EXPECT_EQ(BoxText(std::string("ab\0cd", 5)), "ab");
    for (char c : std::string("0123456789#*- \b")) EXPECT_TRUE(NumberKeyAccepted(c)) << int(c);
    for (char c : std::string("a+.(")) EXPECT_FALSE(NumberKeyAccepted(c)) << c;
}

// A key's flag tells its use: 100 + index for a number, 112 + index for a group, 255 for nothing.
// For *2, index 1, the first two are 101 and 113.
TEST(PhoneBookEditor, OneTouchKeysAndGroups) {
    PhoneBook book = EmptyBook();
    // Key *2 holds group 2; *3 a number; *4 nothing.
    book.oneTouch[1] = {"", "", 113};
    book.Slot(1, 0) = 7;
    book.oneTouch[2] = {"Bob", "3", 102};
    EXPECT_FALSE(OneTouchEditable(book, 1));
    EXPECT_FALSE(OneTouchMenuFor(book, 1).edit || OneTouchMenuFor(book, 1).remove);
    EXPECT_TRUE(OneTouchMenuFor(book, 2).edit && OneTouchMenuFor(book, 2).remove);
    EXPECT_TRUE(OneTouchMenuFor(book, 3).edit);
    EXPECT_FALSE(OneTouchMenuFor(book, 3).remove);
    EXPECT_EQ(OneTouchRow(book, 1).name, "Group2");
    EXPECT_FALSE(OneTouchRow(book, 3).columns);

    // Saving key *2 as a number empties group 2.
    book.Slot(1, 50) = 9;
    ASSERT_EQ(SaveEntry(book, true, 1, "Cy", "9"), 0);
    EXPECT_EQ(book.oneTouch[1].flag, 101u);
    for (int k = 0; k < 50; ++k) ASSERT_EQ(book.Slot(1, k), 255);
    EXPECT_EQ(book.Slot(1, 50), 9) << "the 51st byte is no slot";
    // Keys from *7 on hold no group: nothing else changes.
    book.Slot(0, 0) = 5;
    // Index 6 is past the six groups, 0 to 5; treating it as a group would reach behind the table.
    ASSERT_EQ(SaveEntry(book, true, 6, "Di", "1"), 0);
    EXPECT_EQ(book.Slot(0, 0), 5);
}

TEST(PhoneBookEditor, AddingMakesTheKeyTheGroupKey) {
    PhoneBook book = EmptyBook();
    book.oneTouch[1] = {"Key2", "22", 101};  // *2 holds a number
    book.Slot(0, 0) = 101;                    // and is a member of group 1
    // Slots 0 to 3 of this group are empty, so a sweep that stops at the first empty slot would
    // miss this one.
    book.Slot(3, 4) = 101;
    book.speedDial[5] = {"Eve", "5", 5};
    // Group 2 gets its first member, so *2 changes from 101 to 113 and loses its texts. Code 101
    // then stands for no number, which is why it leaves the other groups.
    AddMembers(book, 1, {5});
    EXPECT_EQ(book.Slot(1, 0), 5);
    EXPECT_EQ(book.oneTouch[1].flag, 113u);
    EXPECT_EQ(book.oneTouch[1].name, "");
    EXPECT_EQ(book.Slot(0, 0), 255) << "the key's number leaves every group";
    EXPECT_EQ(book.Slot(3, 4), 255);
    EXPECT_EQ(OneTouchRow(book, 1).name, "Group2");
    const auto members = GroupMembers(book, 1);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].caption, "#05");
    EXPECT_EQ(members[0].name, "Eve");
    EXPECT_TRUE(GroupHasMembers(book, 1));

    // Deleting the last member frees the key.
    RemoveMembers(book, 1, {members[0].slot});
    EXPECT_EQ(book.oneTouch[1].flag, 255u);
    EXPECT_FALSE(GroupHasMembers(book, 1));
    EXPECT_FALSE(OneTouchRow(book, 1).columns);
}

TEST(PhoneBookEditor, DeletesSweepEmptyGroups) {
    PhoneBook book = EmptyBook();
    book.speedDial[3] = {"Al", "3", 3};
    book.oneTouch[8] = {"Nine", "9", 108};
    book.oneTouch[0] = {"", "", 112};
    book.oneTouch[2] = {"", "", 114};
    book.Slot(0, 0) = 3;
    book.Slot(2, 7) = 3;
    book.Slot(2, 8) = 108;
    // Code 3 goes from both groups. Group 1 had nothing else, so its key goes from 112 to 255;
    // group 3 keeps 108 and with it its key.
    DeleteSpeedDial(book, {3});
    EXPECT_EQ(book.speedDial[3].flag, 255u);
    EXPECT_EQ(book.Slot(0, 0), 255);
    EXPECT_EQ(book.oneTouch[0].flag, 255u) << "group 1 left empty frees its key";
    EXPECT_EQ(book.oneTouch[2].flag, 114u) << "group 3 still has *9";
    DeleteOneTouch(book, {8, 2});  // *3 is a group key: not deleted by this command
    EXPECT_EQ(book.oneTouch[8].flag, 255u);
    EXPECT_EQ(book.oneTouch[2].flag, 255u) << "freed by the sweep once its group is empty";
    EXPECT_TRUE(GroupMembers(book, 2).empty());
}

TEST(PhoneBookEditor, AddCandidates) {
    PhoneBook book = EmptyBook();
    EXPECT_TRUE(AddCandidates(book, 0).empty()) << "nothing to offer in an empty book";
    book.speedDial[0] = {"   ", "1", 0};               // only spaces: not offered
    book.speedDial[4] = {std::string(21, 'n'), "4", 4};
    book.speedDial[6] = {"In", "6", 6};
    book.Slot(2, 0) = 6;                                 // already a member of group 3
    book.oneTouch[2] = {"Own", "3", 102};               // group 3's own key
    book.oneTouch[4] = {"Five", "5", 104};
    book.oneTouch[5] = {"", "", 117};                   // a group key
    // Dials come before keys. #00 drops out for its blank name, #06 as a member, *3 as the group's
    // own key and *6 as a group key, leaving #04 and *5.
    const auto rows = AddCandidates(book, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].caption, "#04");
    EXPECT_EQ(rows[0].code, 4);
    EXPECT_EQ(rows[0].name.size(), 21u);
    EXPECT_EQ(rows[1].caption, "*5");
    EXPECT_EQ(rows[1].code, 104);
    // A full group offers nothing.
    for (int k = 0; k < 50; ++k) book.Slot(3, k) = 6;
    EXPECT_TRUE(AddCandidates(book, 3).empty());
    AddMembers(book, 3, {4});
    EXPECT_EQ(book.oneTouch[3].flag, 255u) << "no free slot: the add is skipped";
}

TEST(PhoneBookEditor, DamagedMemberCodeEndsTheGroupView) {
    PhoneBook book = EmptyBook();
    book.speedDial[1] = {"One", "1", 1};
    book.oneTouch[11] = {"Twelve", "12", 111};
    book.Slot(0, 0) = 1;
    book.Slot(0, 1) = 111;
    book.Slot(0, 2) = 150;
    // A valid code behind the damaged one: it shows that 150 ends the view and is not merely
    // skipped. Codes 0 to 99 are dials and 100 to 111 are keys.
    book.Slot(0, 3) = 1;
    const auto rows = GroupMembers(book, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].caption, "*12");
    EXPECT_EQ(rows[1].name, "Twelve");
}

TEST(PhoneBookEditor, DeleteAllEmptiesGroupAndKey) {
    PhoneBook book = EmptyBook();
    book.oneTouch[4] = {"x", "y", 116};
    book.Slot(4, 0) = 1;
    // Members in the first and the last slot, so the clearing has to reach both ends of the group.
    book.Slot(4, 49) = 2;
    DeleteAllMembers(book, 4);
    EXPECT_TRUE(GroupMembers(book, 4).empty());
    EXPECT_EQ(book.oneTouch[4].flag, 255u);
    EXPECT_EQ(book.oneTouch[4].name, "");
}

}  // namespace
