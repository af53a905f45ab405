// The watermark page and dialog over fake controls: finding the record's
// watermark, add / edit / remove with the enabled states, the record left
// behind, the overlay list through the scripted file dialog, the dialog's
// rules and clamps; and the preview geometry as a table.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "controls_ids.h"
#include "fake_controls.h"
#include "forms/commdlg.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "files/path_resolve.h"
#include "temp_root.h"
#include "watermark_page.h"
#include "watermark_preview.h"
#include "win/codepage.h"
#include "win/paths.h"
#include "win/profile.h"

namespace {

using namespace ui;
using render::SettingsRecord;
using uitest::FakeControls;
using uitest::FakeEnv;

// The ids the fake page and the fake dialog are built with; each window gets its own set of
// controls.
const std::set<int> kPageIds = {kFirstPageOnly, kWatermarkListBox, kWatermarkPicture, kAddWatermark,  kEditWatermark,
                                kRemoveWatermark, kTextMode,       kPictureMode,      kOverlayCombo,   kSelectOverlay,
                                kDeleteOverlay,   kLogoControl};
const std::set<int> kDialogIds = {kMarkNameEdit, kMarkTextEdit, kFaceCombo, kStyleCombo, kSizeEdit, kSizeSpin,
                                  kAngleEdit,    kAngleSpin,    kMarkDensityCombo, kMarkPreview};

// The record is zeroed first, so fields that SetDefaultDevmode does not set hold 0 in every test.
SettingsRecord Defaults() {
    SettingsRecord r{};
    render::SetDefaultDevmode(&r, u"TESSARO ZR640");
    return r;
}

// "<missing>" stands for an absent key, so a test can tell it from a key with an empty value.
std::u16string Value(const char16_t* section, const char16_t* key) {
    WCHAR buffer[600] = {};
    GetPrivateProfileStringW(section, key, u"<missing>", buffer, 600, WatermarkListFile().c_str());
    return buffer;
}

// Writes W1 to Wn with texts T1 to Tn and a count one higher, since entry 0 is counted without
// having a section here: 2 entries give NumberOfItems=3. It has to run before page.Create, which
// reads the file.
void WriteEntries(const mfptest::TempRoot& root, int entries) {
    (void)root;
    std::ofstream out(plat::ResolveWindowsPath(plat::WideToAnsi(WatermarkListFile())).value(), std::ios::binary);
    out << "[Watermarks]\r\nNumberOfItems=" << entries + 1 << "\r\n";
    for (int n = 1; n <= entries; ++n)
        out << "[Item" << n << "]\r\nName=W" << n << "\r\nWatermark=|0|T" << n << "|25|Arial|72|0|0|0|0|3|45\r\n";
}

// Members are built in the order they are declared. The root comes first, so the list file path
// belongs to it, and the page comes after the controls, record, environment and state it works on.
// The tests then look at those same objects to see what the page did.
class WatermarkPageTest : public ::testing::Test {
protected:
    mfptest::TempRoot root;
    FakeControls c{kPageIds};
    FakeControls d{kDialogIds};
    FakeEnv env;
    SettingsRecord r = Defaults();
    WatermarkState w;
    WatermarkPage page{c, r, env, w, WatermarkListFile()};
    std::function<void(WatermarkDialog&, FakeControls&)> user;  // what the user does in the dialog

    // Stands in for the modal dialog that the page opens for Add and Edit. Each opening gets fresh
    // controls, runs the test's user step if there is one and presses OK. The result is 1 when the
    // dialog accepts and 0 when it stays open. Page and dialog exchange the item through the
    // shared state w.
    void SetUp() override {
        env.watermarkDialog = [this] {
            d = FakeControls(kDialogIds);
            WatermarkDialog dialog(d, env, w, 1, 100);
            dialog.Create();
            if (user) user(dialog, d);
            return dialog.Command(kWatermarkOk, BN_CLICKED) == WatermarkDialog::kEndOk ? 1 : 0;
        };
    }
    // Gives the shown texts only; the data of a line, which is the slot of its entry, is left out.
    std::vector<std::u16string> Lines(int id) const {
        std::vector<std::u16string> lines;
        for (const auto& [text, data] : c.c.at(id).items) lines.push_back(text);
        return lines;
    }
    // Takes a line of the list box, not a slot. Selecting in the fake control does not tell the
    // page, so the notification is sent by hand.
    void Choose(int index) {
        c.Select(kWatermarkListBox, index);
        page.Command(kWatermarkListBox, LBN_SELCHANGE);
    }
    // Static, so that user steps written as lambdas without a capture can call it. The dialog acts
    // on the change notification, which has to follow the new text.
    static void Type(WatermarkDialog& dialog, FakeControls& d, int id, const std::u16string& text) {
        d.Type(id, text);
        dialog.Command(id, EN_CHANGE);
    }
};

TEST(FindWatermark, AllSevenFieldsMustMatch) {
    WatermarkList list;
    // The three entries share every field but the angle, 30, 60 and 90, so a search that skipped a
    // field could stop at the wrong one.
    for (int i = 1; i <= 3; ++i) {
        list.items[i] = NoWatermark();
        render::CopyWideString(list.items[i].Name, u"Copy", 32);
        render::CopyWideString(list.items[i].Text, u"COPY", 32);
        list.items[i].Angle = static_cast<WORD>(30 * i);
        list.items[i - 1].Link = i;
        list.items[i].Link = -1;
    }
    list.count = 4;
    render::WATERMARK_RECORD mark{};
    // Copies exactly the seven fields the search compares; mode and the reserved fields have no
    // part in it.
    auto set = [&](const WATERMARK_ITEM& item) {
        render::CopyWideString(mark.Name, item.Name, 32);
        render::CopyWideString(mark.Text, item.Text, 32);
        render::CopyWideString(mark.FaceName, item.FaceName, 34);
        mark.Density = item.Density, mark.PointSize = item.PointSize, mark.Style = item.Style, mark.Angle = item.Angle;
    };
    // Each change spoils one field of a copy of entry 2. The result 0 means no match and is also
    // the "(none)" entry. The name and face rows change nothing but case, so the comparison is
    // case-sensitive. Angle 90 makes the mark equal to entry 3, which is then found instead.
    struct Row {
        const char* name;
        std::function<void()> change;
        int found;
    } rows[] = {
        {"all equal", [] {}, 2},
        {"name differs", [&] { mark.Name[0] = u'c'; }, 0},
        {"text differs", [&] { mark.Text[3] = 0; }, 0},
        {"face differs", [&] { render::CopyWideString(mark.FaceName, u"arial", 34); }, 0},
        {"density differs", [&] { mark.Density = 40; }, 0},
        {"size differs", [&] { mark.PointSize = 71; }, 0},
        {"style differs", [&] { mark.Style = 1; }, 0},
        {"angle of another entry", [&] { mark.Angle = 90; }, 3},
        {"empty name", [&] { mark.Name[0] = 0; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set(list.items[2]);
        // The mark was filled anew just before, so the changes of earlier rows do not add up.
        row.change();
        EXPECT_EQ(FindWatermark(list, mark), row.found);
    }
    // An entry past the count is not taken.
    set(list.items[3]);
    // Entry 3 is still linked and equals the mark, so it is the count that keeps it out.
    list.count = 3;
    EXPECT_EQ(FindWatermark(list, mark), 0);
}

TEST_F(WatermarkPageTest, AFreshSystemShowsNoneAndLeavesTheRecordWithoutMark) {
    page.Create();
    EXPECT_EQ(Lines(kWatermarkListBox), std::vector<std::u16string>{u"(none)"});
    EXPECT_EQ(c.Selected(kWatermarkListBox), 0);
    EXPECT_FALSE(c.Enabled(kEditWatermark));
    EXPECT_FALSE(c.Enabled(kRemoveWatermark));
    EXPECT_TRUE(c.Enabled(kAddWatermark));
    EXPECT_TRUE(c.Checked(kTextMode));
    EXPECT_FALSE(c.Checked(kPictureMode));
    EXPECT_FALSE(c.Checked(kFirstPageOnly));
    EXPECT_EQ(Lines(kOverlayCombo), std::vector<std::u16string>{u"none"});
    EXPECT_EQ(c.Selected(kOverlayCombo), 0);

    // Taken before the page is left and then given only the expected changes, so the comparison of
    // the whole record also shows that nothing else was touched.
    SettingsRecord want = r;
    EXPECT_EQ(page.KillActive(), 0);
    // Leaving with entry 0 selected still copies its face, density, size and angle; only name and
    // text stay empty, and that is what makes the record one without a mark.
    render::CopyWideString(want.priv.Watermark.FaceName, u"Arial", 34);
    want.priv.Watermark.Density = 25;
    want.priv.Watermark.PointSize = 72;
    want.priv.Watermark.Angle = 45;
    // 1 goes with the first-page box being off, 2 with it being on; MarkKind is 0 for text and 1
    // for a picture.
    want.priv.MarkPages = 1;
    want.priv.MarkKind = 0;
    EXPECT_EQ(0, std::memcmp(&r, &want, sizeof r));
    EXPECT_EQ(Value(u"Watermarks", u"NumberOfItems"), u"1");
    EXPECT_EQ(Value(u"Item0", u"Name"), u"(none)");
    // An empty result means the key is there with no value, as an absent key would read
    // "<missing>".
    EXPECT_EQ(Value(u"Item0", u"Watermark"), u"");
    EXPECT_EQ(Value(u"OverlayFiles", u"NumberOfItems"), u"1");
}

TEST_F(WatermarkPageTest, AddingCopyStoresTheEntryAndTheRecordTakesIt) {
    page.Create();
    // Runs inside the Add command below, after the dialog has filled its controls and before OK is
    // pressed. The first checks therefore see what a new entry starts with.
    user = [](WatermarkDialog& dialog, FakeControls& d) {
        EXPECT_EQ(d.Text(kMarkNameEdit), u"");
        EXPECT_TRUE(d.Enabled(kMarkNameEdit));
        EXPECT_EQ(d.Text(kMarkTextEdit), u"Watermark");
        EXPECT_EQ(d.Selected(kMarkDensityCombo), 1);  // 25 is no value of the list: "Light"
        EXPECT_EQ(d.Text(kSizeEdit), u"72");
        EXPECT_EQ(d.Text(kAngleEdit), u"45");
        EXPECT_EQ(d.c.at(kSizeSpin).high, 288);
        EXPECT_EQ(d.c.at(kAngleSpin).high, 360);
        Type(dialog, d, kMarkTextEdit, u"COPY");
        Type(dialog, d, kMarkNameEdit, u"Copy");
    };
    page.Command(kAddWatermark, BN_CLICKED);
    EXPECT_EQ(Lines(kWatermarkListBox), (std::vector<std::u16string>{u"(none)", u"Copy"}));
    EXPECT_EQ(c.Selected(kWatermarkListBox), 1);
    // The preview follows the new entry by its slot.
    EXPECT_EQ(w.preview, 1);
    EXPECT_EQ(w.list.count, 2);
    EXPECT_TRUE(c.Enabled(kEditWatermark));
    EXPECT_TRUE(c.Enabled(kRemoveWatermark));
    // At least one change has to be reported; the exact number is left open.
    EXPECT_GE(env.changed, 1);

    EXPECT_EQ(page.KillActive(), 0);
    EXPECT_EQ(Value(u"Item1", u"Name"), u"Copy");
    EXPECT_EQ(Value(u"Item1", u"Watermark"), u"|0|COPY|25|Arial|72|0|0|0|0|3|45");
    // A reference into the record, so the checks at the end see what the second page writes there.
    const render::WATERMARK_RECORD& mark = r.priv.Watermark;
    EXPECT_EQ(std::u16string(mark.Name), u"Copy");
    EXPECT_EQ(std::u16string(mark.Text), u"COPY");
    EXPECT_EQ(std::u16string(mark.FaceName), u"Arial");
    EXPECT_EQ(mark.Density, 25);
    EXPECT_EQ(mark.PointSize, 72);
    EXPECT_EQ(mark.Angle, 45);

    // Created again from the record, the entry is found and selected.
    FakeControls again(kPageIds);
    // The second page has new controls but the same record and state, so its selection can only
    // come from what the first page left in them and in the file.
    WatermarkPage next(again, r, env, w, WatermarkListFile());
    next.Create();
    // The data of the selected line is compared, not its position, because it names the slot
    // whatever the sort order.
    EXPECT_EQ(again.Data(kWatermarkListBox, again.Selected(kWatermarkListBox)), 1);
    EXPECT_TRUE(again.Enabled(kRemoveWatermark));

    // Choosing entry 0 and leaving empties the name and text.
    again.Select(kWatermarkListBox, 0);
    next.Command(kWatermarkListBox, LBN_SELCHANGE);
    EXPECT_FALSE(again.Enabled(kEditWatermark));
    next.KillActive();
    EXPECT_EQ(mark.Name[0], 0);
    EXPECT_EQ(mark.Text[0], 0);
}

TEST_F(WatermarkPageTest, TheListBoxIsSortedWhileTheFileKeepsLinkOrder) {
    WriteEntries(root, 2);
    page.Create();
    // "A first" sorts ahead of W1 and W2. Had the file been written in list box order, the entry
    // would have become Item1 rather than Item3.
    user = [](WatermarkDialog& dialog, FakeControls& d) { Type(dialog, d, kMarkNameEdit, u"A first"); };
    page.Command(kAddWatermark, BN_CLICKED);
    page.KillActive();
    EXPECT_EQ(Value(u"Item3", u"Name"), u"A first");
    // Only the name was typed, so the text is still the one the dialog offers for a new entry.
    EXPECT_EQ(Value(u"Item3", u"Watermark"), u"|0|Watermark|25|Arial|72|0|0|0|0|3|45");
}

TEST_F(WatermarkPageTest, AddStopsAtTwentyAndARemoveEnablesItAgain) {
    // 18 entries and entry 0 make 19, which leaves room for exactly one more.
    WriteEntries(root, 18);
    page.Create();
    EXPECT_TRUE(c.Enabled(kAddWatermark));
    user = [](WatermarkDialog& dialog, FakeControls& d) { Type(dialog, d, kMarkNameEdit, u"Last"); };
    page.Command(kAddWatermark, BN_CLICKED);
    EXPECT_EQ(w.list.count, 20);
    EXPECT_EQ(c.Count(kWatermarkListBox), 20);
    EXPECT_FALSE(c.Enabled(kAddWatermark));

    // Remove a middle entry: Add comes back, Edit and Remove go off, the
    // first line is selected and shown.
    int line = -1;
    // The line is looked up by its text because the box is sorted as text: W10 to W18 come before
    // W2, so the line of W7 is not its slot number.
    for (int i = 0; i < c.Count(kWatermarkListBox); ++i)
        if (c.ItemText(kWatermarkListBox, i) == u"W7") line = i;
    ASSERT_GE(line, 0);
    Choose(line);
    EXPECT_TRUE(c.Enabled(kRemoveWatermark));
    page.Command(kRemoveWatermark, BN_CLICKED);
    EXPECT_EQ(w.list.count, 19);
    EXPECT_EQ(c.Count(kWatermarkListBox), 19);
    EXPECT_TRUE(c.Enabled(kAddWatermark));
    EXPECT_FALSE(c.Enabled(kEditWatermark));
    EXPECT_FALSE(c.Enabled(kRemoveWatermark));
    EXPECT_EQ(c.Selected(kWatermarkListBox), 0);
    page.KillActive();
    EXPECT_EQ(Value(u"Watermarks", u"NumberOfItems"), u"19");
    // Everything behind W7 moves up by one section: W8 becomes Item7, and the added entry goes
    // from 19 to 18.
    EXPECT_EQ(Value(u"Item7", u"Name"), u"W8");
    EXPECT_EQ(Value(u"Item18", u"Name"), u"Last");

    // The freed slot is taken by the next add, linked at the end.
    page.Command(kAddWatermark, BN_CLICKED);
    page.KillActive();
    // The user step is still the one that types "Last", so there are now two entries of that name,
    // one as Item18 in slot 19 and one as Item19 in slot 7. A name already in the list is
    // accepted.
    EXPECT_EQ(w.list.items[7].InUse, 1);
    EXPECT_EQ(Value(u"Item19", u"Name"), u"Last");
}

TEST_F(WatermarkPageTest, EditCopiesBackAndCancelChangesNothing) {
    WriteEntries(root, 2);
    page.Create();
    Choose(2);  // "W2"
    // The name is locked while editing. Numbers are clamped as they are typed and the edit is
    // rewritten at once: 400 becomes 360 and 0 becomes 1. This differs from reading the file,
    // where an angle of 400 turns into 0.
    user = [](WatermarkDialog& dialog, FakeControls& d) {
        EXPECT_EQ(d.Text(kMarkNameEdit), u"W2");
        EXPECT_FALSE(d.Enabled(kMarkNameEdit));
        Type(dialog, d, kAngleEdit, u"400");
        EXPECT_EQ(d.Text(kAngleEdit), u"360");
        Type(dialog, d, kSizeEdit, u"0");
        EXPECT_EQ(d.Text(kSizeEdit), u"1");
        d.Select(kMarkDensityCombo, 4);
        dialog.Command(kMarkDensityCombo, CBN_SELCHANGE);
        d.Select(kStyleCombo, 3);
        dialog.Command(kStyleCombo, CBN_SELCHANGE);
    };
    page.Command(kEditWatermark, BN_CLICKED);
    // A reference to the entry in the list, so these checks and the later comparison see the live
    // data.
    const WATERMARK_ITEM& item = w.list.items[2];
    EXPECT_EQ(item.Angle, 360);
    EXPECT_EQ(item.PointSize, 1);
    EXPECT_EQ(item.Density, 100);
    EXPECT_EQ(item.Style, 3);
    // Copying the edited item back must leave the chain alone: W2 stays the last entry and the
    // count does not change.
    EXPECT_EQ(item.Link, -1);
    EXPECT_EQ(w.list.count, 3);

    const WATERMARK_ITEM before = item;
    // Replaces the fixture's dialog with one that changes the text and then cancels, so the page
    // gets 0.
    env.watermarkDialog = [this] {
        WatermarkDialog dialog(d, env, w, 1, 100);
        dialog.Create();
        Type(dialog, d, kMarkTextEdit, u"changed");
        return dialog.Command(kWatermarkCancel, BN_CLICKED) == WatermarkDialog::kEndOk ? 1 : 0;
    };
    page.Command(kEditWatermark, BN_CLICKED);
    // The typed text reached the dialog's working item only; the entry in the list is the same in
    // every byte, its link included.
    EXPECT_EQ(0, std::memcmp(&before, &item, sizeof item));

    // Entry 0 cannot be edited.
    Choose(0);
    // Would answer 1 as an accepted dialog does, so the counter shows that the page never got as
    // far as opening it.
    int opened = 0;
    env.watermarkDialog = [&] { return ++opened, 1; };
    page.Command(kEditWatermark, BN_CLICKED);
    EXPECT_EQ(opened, 0);
}

TEST_F(WatermarkPageTest, TheDialogRefusesBlankNamesAndTakesNoSeparator) {
    // The page is not created here, so the test sets up the working item and the adding flag that
    // the page would otherwise provide.
    w.current = NoWatermark();
    w.adding = true;
    WatermarkDialog dialog(d, env, w, 1, 100);
    dialog.Create();
    // An empty name and one starting with a space or tab keep the dialog open, while a space
    // inside is fine. A separator is dropped rather than refused, and 40 characters are cut to 31,
    // which with the terminator fill the 32 of the field. The stored text counts only in rows that
    // end the dialog.
    struct Row {
        std::u16string typed;
        WatermarkDialog::Answer answer;
        std::u16string stored;
    } rows[] = {
        {u"", WatermarkDialog::kStay, u""},
        {u" lead", WatermarkDialog::kStay, u""},
        {u"\tlead", WatermarkDialog::kStay, u""},
        {u"ok name", WatermarkDialog::kEndOk, u"ok name"},
        {u"a|b", WatermarkDialog::kEndOk, u"ab"},
        {std::u16string(40, u'n'), WatermarkDialog::kEndOk, std::u16string(31, u'n')},
    };
    for (const Row& row : rows) {
        // Set without a change notification, so OK itself has to apply the rules and cannot rely
        // on those for typing.
        d.c[kMarkNameEdit].text = row.typed;  // as pasted, past the edit's rules
        // Cleared so that a refused name has to put the focus back on the edit.
        d.c[kMarkNameEdit].focused = false;
        EXPECT_EQ(dialog.Command(kWatermarkOk, BN_CLICKED), row.answer);
        if (row.answer == WatermarkDialog::kStay) EXPECT_TRUE(d.c[kMarkNameEdit].focused);
        else EXPECT_EQ(std::u16string(w.current.Name), row.stored);
    }
    // Typing is cleaned as well, in the edit and in the item, because a separator within the text
    // would shift all later fields of the stored value.
    Type(dialog, d, kMarkTextEdit, u"A|B|C");
    EXPECT_EQ(d.Text(kMarkTextEdit), u"ABC");
    EXPECT_EQ(std::u16string(w.current.Text), u"ABC");
    // Face names are stored between separators too, so each one offered has to fit the value.
    for (const auto& [face, data] : d.c[kFaceCombo].items) EXPECT_TRUE(FitsWatermarkValue(face));
    EXPECT_EQ(dialog.Command(kWatermarkCancel, BN_CLICKED), WatermarkDialog::kEndCancel);
}

TEST_F(WatermarkPageTest, TheFaceListHoldsTheScalableFamiliesWithTheItemsFaceSelected) {
    const auto faces = WatermarkFaces();
    ASSERT_FALSE(faces.empty());
    w.current = NoWatermark();
    // The last face is used because a dialog that simply selected its first line would pass with
    // the first one.
    render::CopyWideString(w.current.FaceName, faces.back().first.c_str(), 34);
    WatermarkDialog dialog(d, env, w, 1, 100);
    dialog.Create();
    ASSERT_EQ(d.Count(kFaceCombo), static_cast<int>(faces.size()));
    EXPECT_EQ(d.Text(kFaceCombo), faces.back().first);
    d.Select(kFaceCombo, 0);
    dialog.Command(kFaceCombo, CBN_SELCHANGE);
    EXPECT_EQ(std::u16string(w.current.FaceName), faces.front().first);
}

TEST_F(WatermarkPageTest, OverlaysComeFromTheFileDialogAndTheRecordTakesTheChoice) {
    std::filesystem::create_directories(root.c() / "pictures");
    std::ofstream(root.c() / "pictures" / "logo.bmp") << "BM";
    // Takes the place of the file dialog while it lives; each Select command below uses up one
    // answer.
    plat::forms::test::ScriptedFileDialogs files;
    page.Create();

    files.Answer(std::nullopt);  // cancelled
    page.Command(kSelectOverlay, BN_CLICKED);
    EXPECT_EQ(c.Count(kOverlayCombo), 1);
    files.Answer("c:\\pictures\\missing.bmp");  // not there: the dialog would not answer it
    page.Command(kSelectOverlay, BN_CLICKED);
    EXPECT_EQ(c.Count(kOverlayCombo), 1);
    // A path past 259 characters does not fit the request's buffer.
    const std::string folder(200, 'f'), name = std::string(80, 'n') + ".bmp";
    // The folder and the file really exist, so only the length can be the reason for the refusal:
    // 12 + 200 + 1 + 84 makes 297 characters.
    std::filesystem::create_directories(root.c() / "pictures" / folder);
    std::ofstream(root.c() / "pictures" / folder / name) << "BM";
    files.Answer("c:\\pictures\\" + folder + "\\" + name);
    page.Command(kSelectOverlay, BN_CLICKED);
    EXPECT_EQ(c.Count(kOverlayCombo), 1);
    files.Answer("c:\\pictures\\logo.bmp");
    page.Command(kSelectOverlay, BN_CLICKED);
    ASSERT_EQ(c.Count(kOverlayCombo), 2);
    EXPECT_EQ(c.ItemText(kOverlayCombo, 1), u"logo.bmp");
    EXPECT_EQ(c.Selected(kOverlayCombo), 1);

    const auto calls = files.Calls();
    // The cancelled and refused tries count as well, since the dialog was opened for each of them.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, plat::forms::FileDialogCall::Kind::Open);
    EXPECT_EQ(calls[0].filter, "BMP File|*.BMP");
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The dialog starts in the system folder, and OFN_NOCHANGEDIR keeps browsing from changing the
    // current folder of the process.
    EXPECT_EQ(calls[0].folder, plat::WideToAnsi(system));
    EXPECT_EQ(calls[0].flags, OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);

    // The states are set without telling the page, so KillActive has to read the controls itself
    // when the page is left.
    c.SetChecked(kTextMode, false);
    c.SetChecked(kPictureMode, true);
    c.SetChecked(kFirstPageOnly, true);
    page.KillActive();
    EXPECT_EQ(r.priv.MarkKind, 1);
    EXPECT_EQ(r.priv.MarkPages, 2);
    EXPECT_EQ(std::u16string(r.priv.OverlayPath), u"c:\\pictures\\logo.bmp");
    EXPECT_EQ(Value(u"OverlayFiles", u"NumberOfItems"), u"2");
    EXPECT_EQ(Value(u"OverlayItem1", u"FullPathName"), u"c:\\pictures\\logo.bmp");

    // Created again, the record's overlay is selected; the first line gives an empty path.
    FakeControls again(kPageIds);
    // The new page has to find its selection by the path that the first page put into the record.
    WatermarkPage next(again, r, env, w, WatermarkListFile());
    next.Create();
    EXPECT_EQ(again.Selected(kOverlayCombo), 1);
    EXPECT_TRUE(again.Checked(kPictureMode));
    EXPECT_TRUE(again.Checked(kFirstPageOnly));
    // Again no notification is sent; leaving reads the selected line as it stands.
    again.Select(kOverlayCombo, 0);
    next.KillActive();
    EXPECT_EQ(r.priv.OverlayPath[0], 0);
}

TEST_F(WatermarkPageTest, NineOverlaysFillTheListAndDeleteSelectsTheLineBefore) {
    std::filesystem::create_directories(root.c() / "pictures");
    plat::forms::test::ScriptedFileDialogs files;
    page.Create();
    // The list has ten places and "none" holds the first, so nine files fit. The loop offers one
    // more than that.
    for (int i = 1; i <= 10; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        name += ".bmp";
        std::ofstream(root.c() / "pictures" / name) << "BM";
        files.Answer("c:\\pictures\\" + name);
        page.Command(kSelectOverlay, BN_CLICKED);
    }
    EXPECT_EQ(c.Count(kOverlayCombo), 10);  // "none" and nine files: the tenth is not added
    EXPECT_EQ(c.ItemText(kOverlayCombo, 9), u"p9.bmp");
    c.Select(kOverlayCombo, 4);
    page.Command(kDeleteOverlay, BN_CLICKED);
    EXPECT_EQ(c.Count(kOverlayCombo), 9);
    EXPECT_EQ(c.Selected(kOverlayCombo), 3);
    c.Select(kOverlayCombo, 0);
    page.Command(kDeleteOverlay, BN_CLICKED);  // "none" stays
    EXPECT_EQ(c.Count(kOverlayCombo), 9);
    page.KillActive();
    // "none" and eight files are left; with p4 gone, p5 moves up to section 4.
    EXPECT_EQ(Value(u"OverlayFiles", u"NumberOfItems"), u"9");
    EXPECT_EQ(Value(u"OverlayItem4", u"Name"), u"p5.bmp");
}

TEST(WatermarkPreview, EscapementBySizeAndMode) {
    // Results are tenths of a degree. Mode 2 follows the diagonal of the page: atan(113/80) is
    // 54.70 degrees and gives 547, and the wide page's 35.298 is cut, not rounded, to 352. Mode 1
    // is upright with 900 and mode 0 level with 0. Modes 3 and 7 take the angle times ten, with a
    // full turn of 360 coming out as 0.
    struct Row {
        WORD mode, angle;
        LONG w, h, e;
    } rows[] = {
        {2, 45, 80, 113, 547}, {2, 45, 113, 80, 352}, {1, 45, 80, 113, 900}, {0, 45, 80, 113, 0},
        {3, 45, 80, 113, 450}, {3, 360, 80, 113, 0},  {3, 359, 80, 113, 3590}, {7, 30, 80, 113, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " angle " << row.angle << " " << row.w << "x" << row.h);
        EXPECT_EQ(PreviewEscapement(row.mode, row.angle, row.w, row.h), row.e);
    }
    // A size in points becomes tenths of a point for the small page: 72 points shrink to 7.8. The
    // smallest size stays at 1 and does not vanish.
    EXPECT_EQ(PreviewTenths(72), 78);
    EXPECT_EQ(PreviewTenths(1), 1);
    EXPECT_EQ(PreviewTenths(288), 314);
}

TEST(WatermarkPreview, PlacementInEachQuadrant) {
    // A text of 40 by 10 is centred in an area of 78 by 111, and the result is the point where it
    // starts. Level, that is (78 - 40) / 2 = 19 and (111 - 10) / 2 = 50. At 900 the text runs
    // upwards, so x is (78 - 10) / 2 = 34 and the start lies below the middle. At 2250 it runs
    // back to the left, so it starts right of the middle.
    struct Row {
        LONG e;
        LONG x, y;
    } rows[] = {{0, 19, 50}, {450, 21, 66}, {900, 34, 74}, {1350, 49, 73}, {2250, 57, 45}, {3150, 29, 38}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.e);
        const POINT at = PreviewOrigin(row.e, 40, 10, 78, 111);
        EXPECT_EQ(at.x, row.x);
        EXPECT_EQ(at.y, row.y);
    }
}

TEST(WatermarkPreview, TheDrawingStepCarriesFontGreyAndClip) {
    WATERMARK_ITEM item = NoWatermark();
    EXPECT_FALSE(PreviewTextOp(item, {20, 8, 80, 113}, 100).has_value());  // entry 0: no text
    render::CopyWideString(item.Text, u"COPY", 32);
    // Style 2 is italic without bold, as the two flags below show.
    item.Style = 2;
    const auto op = PreviewTextOp(item, {20, 8, 80, 113}, 100);
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ(op->text, u"COPY");
    // A quarter of full black: 255 * 75 / 100 is 191, or BF, in each of the three channels.
    EXPECT_EQ(op->color, 0xBFBFBFu);  // density 25
    EXPECT_EQ(op->escapement, 450);
    // 7.8 points * 96 / 72 is 10.4 pixels, cut to 10.
    EXPECT_EQ(op->fontHeight, 10);  // 78 tenths of a point at 96 dpi
    EXPECT_FALSE(op->bold);
    EXPECT_TRUE(op->italic);
    // The clip is the page frame less one pixel on each side, so the text cannot paint over the
    // border.
    EXPECT_EQ(op->clip, (plat::forms::DrawRect{21, 9, 78, 111}));
    // The start has to lie inside the clip, which ends at 21 + 78 = 99 and 9 + 111 = 120.
    EXPECT_GT(op->dest.x, 21);
    EXPECT_LT(op->dest.x, 99);
    EXPECT_GT(op->dest.y, 9);
    EXPECT_LT(op->dest.y, 120);
    // Half scale: everything halves, the clip stays inside the shown part.
    const auto half = PreviewTextOp(item, {20, 8, 80, 113}, 50);
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->fontHeight, 5);
    // Only the extent is scaled, 78 to 39 and 111 to 56 with the half rounded up; the corner stays
    // at 21, 9 because the frame does not move.
    EXPECT_EQ(half->clip, (plat::forms::DrawRect{21, 9, 39, 56}));
}

}  // namespace
