// The custom paper dialog over a fake control set and a scripted custom
// paper store: save, replace (yes and no), the full list, delete with and
// without a selection, and close rebuilding the list order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls_ids.h"
#include "fake_controls.h"
#include "pages.h"

namespace {

using uitest::FakeControls;
using uitest::FakeEnv;

// Plays the custom paper store and logs each call as one line of text. The callbacks are static
// functions that get no pointer to this object, so they find it through current, which the fixture
// sets before a test and clears after it.
struct Calls {
    std::vector<std::string> log;
    SHORT nextId = 300;
    bool addFails = false;
    static Calls* current;
    static std::string Name(const CUSTOM_PAPER* p) {
        std::string s;
        // The cast keeps one byte per character, so names in these tests have to be ASCII.
        for (const WCHAR* w = p->name; *w != 0; ++w) s += static_cast<char>(*w);
        return s;
    }
    static BOOL WINAPI Add(HANDLE, const CUSTOM_PAPER* p, SHORT* id) {
        // Logged before the failure is decided, so a refused add is in the log as well; the id is
        // then left unwritten.
        current->log.push_back("add " + Name(p) + " " + std::to_string(p->width) + "x" + std::to_string(p->length));
        if (current->addFails) return FALSE;
        *id = current->nextId++;
        return TRUE;
    }
    static BOOL WINAPI Delete(HANDLE, const CUSTOM_PAPER* p) {
        current->log.push_back("delete " + Name(p) + " " + std::to_string(p->paperId));
        return TRUE;
    }
    static BOOL WINAPI Replace(HANDLE, const CUSTOM_PAPER* p) {
        current->log.push_back("replace " + Name(p) + " " + std::to_string(p->paperId) + " " +
                               std::to_string(p->width) + "x" + std::to_string(p->length));
        return TRUE;
    }
};
Calls* Calls::current = nullptr;

class CustomPaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calls::current = &calls;
        context.addPaper = Calls::Add;
        context.deletePaper = Calls::Delete;
        context.replacePaper = Calls::Replace;
        list.entries = entries;
        // The comma puts both assignments into the loop body: each slot is blanked and then marked
        // free with -2.
        for (CUSTOM_PAPER& s : entries) s = CUSTOM_PAPER{}, s.link = -2;
    }
    void TearDown() override { Calls::current = nullptr; }
    // Puts papers into the list in the given slots, linked in that order.
    void Seed(std::vector<std::pair<int, std::u16string>> papers) {
        // Widths follow the position and ids the slot. {4, Card}, {2, Slip}, {7, Tag} gives widths
        // 100000, 101000, 102000, ids 304, 302, 307 and the chain 4, 2, 7, ended by -1.
        for (size_t i = 0; i < papers.size(); ++i) {
            CUSTOM_PAPER& s = entries[papers[i].first];
            render::CopyWideString(s.name, papers[i].second.c_str(), 32);
            s.width = 100000 + static_cast<DWORD>(i) * 1000;
            s.length = 150000;
            s.paperId = static_cast<SHORT>(300 + papers[i].first);
            s.link = i + 1 < papers.size() ? papers[i + 1].first : -1;
        }
        list.first = papers.empty() ? -1 : papers[0].first;
    }
    // A new dialog over the same list, so a test can close one and open another on what the first
    // left behind.
    ui::CustomPaperDialog Dialog() { return ui::CustomPaperDialog(c, env, context, list); }
    Calls calls;
    UI_SHEET_CONTEXT context{};
    CUSTOM_PAPER entries[10];
    ui::CustomPaperList list;
    FakeControls c{{1, 150, 151, 152, 153, 154, 155, 156, 157, 158, 260, 261, 262}};
    FakeEnv env;
};

TEST_F(CustomPaperTest, AnEmptyListShowsUntitledAndSavingAddsThePaper) {
    ui::CustomPaperDialog dialog = Dialog();
    dialog.Create();
    EXPECT_EQ(c.Text(ui::kNameCombo), u"Untitled");
    EXPECT_EQ(c.Text(ui::kWidthEdit), u"2100");
    EXPECT_EQ(c.Text(ui::kLengthEdit), u"2970");
    dialog.Command(ui::kSaveButton, BN_CLICKED);  // "Untitled" saves nothing
    EXPECT_TRUE(calls.log.empty());
    c.Type(ui::kNameCombo, u"Card 100x150 with a name longer than the field");
    c.Type(ui::kWidthEdit, u"1000");
    c.Type(ui::kLengthEdit, u"9999");  // clamped when saved
    dialog.Command(ui::kSaveButton, BN_CLICKED);
    ASSERT_EQ(calls.log.size(), 1u);
    // The name is cut to 31 characters, a field of 32 less its terminator. The edits count tenths
    // of a millimetre and the store thousandths: 1000 becomes 100000, and 9999 is lowered to 3556
    // and becomes 355600.
    EXPECT_EQ(calls.log[0], "add Card 100x150 with a name longer 100000x355600");
    EXPECT_EQ(c.Count(ui::kNameCombo), 1);
    EXPECT_EQ(c.Selected(ui::kNameCombo), 0);
    // The id is the one the store handed out, the first value of nextId.
    EXPECT_EQ(entries[0].paperId, 300);
    EXPECT_TRUE(dialog.Command(ui::kCloseButton, BN_CLICKED));
    EXPECT_EQ(list.first, 0);
    // Closing links the papers again; a single paper is both first and last.
    EXPECT_EQ(entries[0].link, -1);
    EXPECT_EQ(list.chosen, 0);
}

TEST_F(CustomPaperTest, AFailedAddKeepsTheNameAndAddsNothing) {
    calls.addFails = true;
    ui::CustomPaperDialog dialog = Dialog();
    dialog.Create();
    c.Type(ui::kNameCombo, u"Card");
    dialog.Command(ui::kSaveButton, BN_CLICKED);
    EXPECT_EQ(c.Count(ui::kNameCombo), 0);
    EXPECT_EQ(c.Text(ui::kNameCombo), u"Card");
    // Slot 0 must still be free: a refused add may not use up a place in the list.
    EXPECT_EQ(list.FreeSlot(), 0);
}

TEST_F(CustomPaperTest, SavingAnExistingNameAsksToReplace) {
    Seed({{0, u"Card"}, {1, u"Slip"}});
    ui::CustomPaperDialog dialog = Dialog();
    dialog.Create();
    // The other case shows that names are compared without regard to it.
    c.Type(ui::kNameCombo, u"CARD");
    c.Type(ui::kWidthEdit, u"1200");
    c.Type(ui::kLengthEdit, u"1800");
    env.answers = {7};  // No
    dialog.Command(ui::kSaveButton, BN_CLICKED);
    EXPECT_EQ(env.messages.at(0).caption, "Custom Paper size Problem");
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(c.Text(ui::kWidthEdit), u"1000");  // the stored size again
    c.Type(ui::kWidthEdit, u"1200");
    env.answers = {6};  // Yes
    dialog.Command(ui::kSaveButton, BN_CLICKED);
    // The stored spelling "Card" is kept, not the typed "CARD". The length is 150000 and not
    // 180000, because the earlier "No" put the stored size back into both edits and only the width
    // was typed again.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"replace Card 300 120000x150000"}));
    EXPECT_EQ(entries[0].width, 120000u);
    EXPECT_EQ(c.Count(ui::kNameCombo), 2);
}

TEST_F(CustomPaperTest, AFullListRefusesNewNamesButStillReplaces) {
    std::vector<std::pair<int, std::u16string>> nine;
    // Nine papers count as full here, although the array has ten slots.
    for (int i = 0; i < 9; ++i) nine.push_back({i, std::u16string{u'P', char16_t(u'1' + i)}});
    Seed(nine);
    ui::CustomPaperDialog dialog = Dialog();
    dialog.Create();
    c.Type(ui::kNameCombo, u"New");
    // No answer is queued, so the message returns 1, and the new name must not be saved.
    dialog.Command(ui::kSaveButton, BN_CLICKED);
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0].text, "custom paper setting item has over.please delete other exist item");
    EXPECT_EQ(env.messages[0].caption, "Custom Paper size setting num Problem");
    EXPECT_EQ(env.messages[0].flags, ui::kYesNo);
    EXPECT_TRUE(calls.log.empty());
    c.Type(ui::kNameCombo, u"p3");
    env.answers = {6};
    dialog.Command(ui::kSaveButton, BN_CLICKED);
    EXPECT_EQ(calls.log.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the size out. "p3" is the third
    // paper, in slot 2, hence id 302.
    EXPECT_EQ(calls.log[0].rfind("replace P3 302", 0), 0u);
}

TEST_F(CustomPaperTest, DeleteNeedsASelection) {
    // The slots are out of order on purpose, so that a box index and a slot cannot be mixed up
    // unnoticed: index 1 is slot 2.
    Seed({{4, u"Card"}, {2, u"Slip"}, {7, u"Tag"}});
    list.chosen = 1;
    ui::CustomPaperDialog dialog = Dialog();
    dialog.Create();
    EXPECT_EQ(c.Selected(ui::kNameCombo), 1);
    EXPECT_EQ(c.Text(ui::kWidthEdit), u"1010");
    // Create has replaced the seeded link to slot 7; the chain is built again on closing.
    EXPECT_EQ(entries[2].link, -3);
    // A typed name without a selection deletes nothing.
    c.Select(ui::kNameCombo, -1);
    c.Type(ui::kNameCombo, u"Slip");
    dialog.Command(ui::kDeleteButton, BN_CLICKED);
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(c.Count(ui::kNameCombo), 3);
    // With a selection: the entry before it is shown.
    c.Select(ui::kNameCombo, 1);
    dialog.Command(ui::kDeleteButton, BN_CLICKED);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"delete Slip 302"}));
    EXPECT_EQ(entries[2].link, -2);
    // Entry 1 was deleted, so entry 1 - 1 = 0 is shown next.
    EXPECT_EQ(c.Selected(ui::kNameCombo), 0);
    EXPECT_EQ(c.Text(ui::kNameCombo), u"Card");
    EXPECT_EQ(c.Text(ui::kWidthEdit), u"1000");
    // Close rebuilds the order from the box: Card then Tag.
    EXPECT_TRUE(dialog.Command(ui::kCancelCommand, BN_CLICKED));
    // The papers keep their slots; only the links close the gap that slot 2 left.
    EXPECT_EQ(list.Order(), (std::vector<int>{4, 7}));
    EXPECT_EQ(list.chosen, 0);
    // Deleting the last ones shows "Untitled" again.
    ui::CustomPaperDialog again = Dialog();
    again.Create();
    again.Command(ui::kDeleteButton, BN_CLICKED);
    // Deleting needs a selection and none is made in between, so the first delete has to leave
    // "Tag" selected.
    again.Command(ui::kDeleteButton, BN_CLICKED);
    EXPECT_EQ(c.Text(ui::kNameCombo), u"Untitled");
    EXPECT_EQ(c.Text(ui::kLengthEdit), u"2970");
    again.Command(ui::kCloseButton, BN_CLICKED);
    EXPECT_EQ(list.first, -1);
    EXPECT_EQ(list.chosen, -1);
}

TEST_F(CustomPaperTest, SizeEditRules) {
    ui::CustomPaperDialog dialog = Dialog();
    dialog.Create();
    struct Row {
        int id, code;
        std::u16string typed, shown;
    };
    // A change lowers values above the maximum and drops leading zeros, but lets small values
    // stand so that typing can go on: 100 may be on its way to 1000. The minimum is applied when
    // the edit loses the focus, where 100 becomes 762 for the width and 1000 becomes 1270 for the
    // length.
    const Row rows[] = {
        {ui::kWidthEdit, EN_CHANGE, u"3000", u"2159"}, {ui::kWidthEdit, EN_CHANGE, u"0800", u"800"},
        {ui::kWidthEdit, EN_CHANGE, u"100", u"100"},   {ui::kWidthEdit, EN_KILLFOCUS, u"100", u"762"},
        {ui::kLengthEdit, EN_CHANGE, u"4000", u"3556"}, {ui::kLengthEdit, EN_KILLFOCUS, u"1000", u"1270"},
        {ui::kLengthEdit, EN_CHANGE, u"0", u"0"},
    };
    for (const Row& row : rows) {
        c.Type(row.id, row.typed);
        dialog.Command(row.id, row.code);
        EXPECT_EQ(c.Text(row.id), row.shown);
    }
}

}  // namespace
