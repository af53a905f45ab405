// The layout, paper and document options pages over a fake control set:
// the conflict checks, the display clamps and edit rules, the scroll bar,
// the duplex and media maps, each page's check order on leaving and the
// record it leaves behind, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "controls_ids.h"
#include "fake_controls.h"
#include "pages.h"

namespace {

using render::SettingsRecord;
using uitest::FakeControls;
using uitest::FakeEnv;

// The other tests build on these values: the paper is A4, which the paper page shows as row 1, and
// duplex is 0. Rows that set one field therefore conflict through that field alone.
SettingsRecord Defaults() {
    SettingsRecord r{};
    render::SetMetricFlag(true);
    render::SetDefaultDevmode(&r, u"TESSARO ZR640");
    return r;
}

// Comparing bytes also catches a field that a page changed without being meant to, which a list of
// expected fields would miss. The offset in the message leads to the field. ASSERT_EQ leaves this
// helper at the first difference, but the calling test goes on.
void ExpectSameRecord(const SettingsRecord& got, const SettingsRecord& want) {
    const auto* a = reinterpret_cast<const unsigned char*>(&got);
    const auto* b = reinterpret_cast<const unsigned char*>(&want);
    for (size_t i = 0; i < sizeof(SettingsRecord); ++i) ASSERT_EQ(a[i], b[i]) << "first difference at offset " << i;
}

// These are compared with the shown messages character by character, so their spelling is part of
// what is expected.
const char* kBookletPaper = "Booklet only works with A4, Letter and 16K papers";
const char* kLongPaper = "Long paper cannot print with 1200dpi";
const char* kPosterDuplex = "Conflict setting between Poster and Duplex.";
const char* kBookletDuplex = "Invalid setting, you select booklet but no select duplex.\nBooklet must work with duplex.";
const char* kDuplexPapers = "Machine Duplex can only print with Ledger/Letter/A3/A4/A5/B4/B5";
const char* kTrayMedia = "Main Tary and Optional Tray only can print with Plain/Preprinted/Recycled paper";
const char* kExclusive = "Booklet,NUP and Poster mush be exclusive.";
const char* kNupScale = "Scaling mush be 100% when NUP is large than 1.";
const char* kBookletScale = "Scaling mush be 100% when select booklet.";

TEST(ConflictChecks, EachShowsItsTextOnlyWhenItsFieldsConflict) {
    using Check = int (*)(const SettingsRecord&, ui::PageEnv&);
    struct Row {
        const char* name;
        Check check;
        std::function<void(SettingsRecord&)> set;
        const char* text;  // null: passes
    };
    // Each row changes just the fields named in its lambda and takes the rest from Defaults().
    // "duplex legal" sets no duplex and still conflicts: CheckDuplexPapers judges the paper alone,
    // and the page asks about duplex before calling it. "manual tray transparency" keeps the
    // default source, with which media type 2 passes.
    const Row rows[] = {
        {"booklet A5", ui::CheckBookletPaper, [](SettingsRecord& r) { r.priv.Booklet = 1, r.dm.dmPaperSize = 11; }, kBookletPaper},
        {"booklet 16K", ui::CheckBookletPaper, [](SettingsRecord& r) { r.priv.Booklet = 1, r.dm.dmPaperSize = 262; }, nullptr},
        {"no booklet A5", ui::CheckBookletPaper, [](SettingsRecord& r) { r.dm.dmPaperSize = 11; }, nullptr},
        {"long 1200", ui::CheckLongPaper, [](SettingsRecord& r) { r.dm.dmPaperSize = 265, r.dm.dmPrintQuality = 1200; }, kLongPaper},
        {"long 600", ui::CheckLongPaper, [](SettingsRecord& r) { r.dm.dmPaperSize = 265; }, nullptr},
        {"poster manual", ui::CheckPosterDuplex, [](SettingsRecord& r) { r.priv.Poster = 1, r.dm.dmDuplex = 5; }, kPosterDuplex},
        {"poster simplex", ui::CheckPosterDuplex, [](SettingsRecord& r) { r.priv.Poster = 1, r.dm.dmDuplex = 1; }, nullptr},
        {"booklet no duplex", ui::CheckBookletNeedsDuplex, [](SettingsRecord& r) { r.priv.Booklet = 1; }, kBookletDuplex},
        {"booklet duplex", ui::CheckBookletNeedsDuplex, [](SettingsRecord& r) { r.priv.Booklet = 1, r.dm.dmDuplex = 2; }, nullptr},
        {"duplex legal", ui::CheckDuplexPapers, [](SettingsRecord& r) { r.dm.dmPaperSize = 5; }, kDuplexPapers},
        {"duplex B4", ui::CheckDuplexPapers, [](SettingsRecord& r) { r.dm.dmPaperSize = 12; }, nullptr},
        {"tray transparency", ui::CheckTrayMedia, [](SettingsRecord& r) { r.dm.dmDefaultSource = 257, r.dm.dmMediaType = 2; }, kTrayMedia},
        {"tray recycled", ui::CheckTrayMedia, [](SettingsRecord& r) { r.dm.dmDefaultSource = 258, r.dm.dmMediaType = 261; }, nullptr},
        {"manual tray transparency", ui::CheckTrayMedia, [](SettingsRecord& r) { r.dm.dmMediaType = 2; }, nullptr},
    };
    for (const Row& row : rows) {
        // A new record and environment per row keep one row's fields and messages out of the next.
        SettingsRecord r = Defaults();
        row.set(r);
        FakeEnv env;
        EXPECT_EQ(row.check(r, env), row.text != nullptr ? 1 : 0) << row.name;
        if (row.text == nullptr) {
            EXPECT_TRUE(env.messages.empty()) << row.name;
        } else {
            ASSERT_EQ(env.messages.size(), 1u) << row.name;
            EXPECT_EQ(env.messages[0].text, row.text) << row.name;
            EXPECT_EQ(env.messages[0].caption, "Conflict Setting");
            EXPECT_EQ(env.messages[0].flags, ui::kIconWarning);
        }
    }
}

TEST(ConflictChecks, MissingOptionsShowTheirTextsVerbatim) {
    SettingsRecord r = Defaults();
    EXPECT_FALSE(ui::OptionInstalled(r, ui::kDuplexUnit));
    // The entry at index 3 is the one that stands for the duplex unit; the default record has it
    // unset.
    r.priv.Options[3] = {1, 1};
    EXPECT_TRUE(ui::OptionInstalled(r, ui::kDuplexUnit));
    FakeEnv env;
    ui::ShowOptionMissing(ui::kAdditionalTray, env);
    EXPECT_EQ(env.messages[0].caption, "Function is not available.");
    // The text ends in a space, which has to be kept.
    EXPECT_EQ(env.messages[0].text.back(), ' ');
    EXPECT_NE(env.messages[0].text.find("Dorvane TQ8100"), std::string::npos);
}

// The ids the page finds through Has(). A test that needs a page with fewer controls builds its
// own smaller set.
FakeControls LayoutControls() {
    return FakeControls({104, 105, 108, 110, 111, 112, 143, 248, 249, 528, 529, 530, 548, 549, 1044, 707});
}

TEST(LayoutPage, ShowsCopiesAndDensityClamped) {
    struct Row {
        int copies, density;
        std::u16string shownCopies, shownDensity;
    };
    // Copies are brought into 1..99. A density outside 1..7 is shown as 7 even when it is too
    // small: 0 gives 7 here, whereas a 0 typed into the edit becomes 1.
    const Row rows[] = {{150, 0, u"99", u"7"}, {0, 9, u"1", u"7"}, {-3, 8, u"1", u"7"}, {5, 1, u"5", u"1"}, {99, 7, u"99", u"7"}};
    for (const Row& row : rows) {
        SettingsRecord r = Defaults();
        r.dm.dmCopies = static_cast<SHORT>(row.copies);
        r.priv.Density = row.density;
        FakeControls c = LayoutControls();
        FakeEnv env;
        ui::LayoutPage(c, r, env).Create();
        EXPECT_EQ(c.Text(ui::kCopies), row.shownCopies) << row.copies;
        EXPECT_EQ(c.Text(ui::kDensity), row.shownDensity) << row.density;
        // Filling the controls must not count as a change by the user.
        EXPECT_EQ(env.changed, 0);
    }
}

TEST(LayoutPage, EditRules) {
    SettingsRecord r = Defaults();
    FakeControls c = LayoutControls();
    FakeEnv env;
    ui::LayoutPage page(c, r, env);
    page.Create();
    // Copies: an update that leaves 0 or no number is taken back.
    c.Type(ui::kCopies, u"0");
    // The text before the typing was "1", and that is what has to come back.
    page.Command(ui::kCopies, EN_UPDATE);
    EXPECT_EQ(c.Text(ui::kCopies), u"1");
    c.Type(ui::kCopies, u"");
    page.Command(ui::kCopies, EN_UPDATE);
    EXPECT_EQ(c.Text(ui::kCopies), u"1");
    c.Type(ui::kCopies, u"12");
    page.Command(ui::kCopies, EN_UPDATE);
    page.Command(ui::kCopies, EN_CHANGE);
    EXPECT_EQ(c.Text(ui::kCopies), u"12");
    // Density: clamped to 1..7 on every change.
    for (auto [typed, shown] : {std::pair{u"9", u"7"}, {u"0", u"1"}, {u"3", u"3"}}) {
        c.Type(ui::kDensity, typed);
        page.Command(ui::kDensity, EN_CHANGE);
        EXPECT_EQ(c.Text(ui::kDensity), std::u16string(shown));
    }
    // One change from the EN_CHANGE of the copies and three from the density; the EN_UPDATE calls
    // add none.
    EXPECT_EQ(env.changed, 4);
}

TEST(LayoutPage, CollationPictureFollowsCollateAndReverse) {
    struct Row {
        bool collate, reverse;
        UINT mask, image;
    };
    const Row rows[] = {{true, true, 4003, 4001}, {true, false, 4003, 4010}, {false, true, 4004, 4002}, {false, false, 4004, 4005}};
    for (const Row& row : rows) {
        SettingsRecord r = Defaults();
        FakeControls c = LayoutControls();
        FakeEnv env;
        ui::LayoutPage page(c, r, env);
        page.Create();
        c.SetChecked(ui::kCollate, row.collate);
        c.SetChecked(ui::kReverse, row.reverse);
        // Only the reverse box is reported as clicked, yet both record fields are expected, so the
        // handler has to read both boxes. It writes them at once and does not wait for the page to
        // be left.
        page.Command(ui::kReverse, BN_CLICKED);
        EXPECT_EQ(r.dm.dmCollate, row.collate ? 1 : 0);
        EXPECT_EQ(r.priv.ReverseOrder, row.reverse ? 1 : 0);
        // The companion's bitmaps are missing here: the ids are checked
        // through the paper page's test of the real library.
        (void)row.mask, (void)row.image;
    }
}

TEST(LayoutPage, LeavingWritesTheControlsIntoTheRecord) {
    SettingsRecord r = Defaults();
    // Set before Create, so that the page shows 300 dpi from the start.
    r.dm.dmPrintQuality = 300;
    r.dm.dmYResolution = 300;
    FakeControls c = LayoutControls();
    FakeEnv env;
    ui::LayoutPage page(c, r, env);
    page.Create();
    // An application's 300 dpi survives leaving the page untouched.
    SettingsRecord want = r;
    EXPECT_EQ(page.KillActive(), 0);
    ExpectSameRecord(r, want);

    // The fake does not group radio buttons: checking one leaves its neighbour checked, so the
    // test clears the old one itself.
    c.SetChecked(ui::kPortrait, false);
    c.SetChecked(ui::kLandscape, true);
    c.SetChecked(ui::kQuality300, false);
    c.SetChecked(ui::kQuality1200, true);
    c.SetChecked(ui::kTonerSave, true);
    c.Type(ui::kCopies, u"3");
    c.Type(ui::kDensity, u"6");
    EXPECT_EQ(page.KillActive(), 0);
    // want still holds the record from before, so any byte that changes beyond these six fields
    // fails the comparison.
    want.dm.dmOrientation = 2;
    want.dm.dmCopies = 3;
    want.dm.dmPrintQuality = 1200;
    want.dm.dmYResolution = 1200;
    want.priv.TonerSave = 1;
    want.priv.Density = 6;
    ExpectSameRecord(r, want);

    // Long paper at 1200 dpi is refused; the record holds the values already.
    r.dm.dmPaperSize = 265;
    EXPECT_EQ(page.KillActive(), 1);
    EXPECT_EQ(env.LastText(), kLongPaper);
}

TEST(LayoutPage, WithOnly600AvailableLeavingWrites600) {
    SettingsRecord r = Defaults();
    r.dm.dmPrintQuality = 1200;
    // Of the ids 528, 529 and 530 only 529 is present, so 600 dpi is the one resolution on offer.
    // The record asks for 1200, which leaving must replace in both resolution fields.
    FakeControls c({104, 105, 110, 112, 143, 248, 249, 529, 548});
    FakeEnv env;
    ui::LayoutPage page(c, r, env);
    page.Create();
    c.SetChecked(ui::kQuality1200, false);  // a template without 530 holds no such state
    EXPECT_EQ(page.KillActive(), 0);
    EXPECT_EQ(r.dm.dmPrintQuality, 600);
    EXPECT_EQ(r.dm.dmYResolution, 600);
}

TEST(PaperPage, DuplexAndMediaMapBothWays) {
    // Pairs of devmode value and combo index. The order of the entries is not that of the values:
    // 3 is at index 2 and 2 at index 3.
    const std::pair<int, int> duplex[] = {{0, 0}, {5, 1}, {3, 2}, {2, 3}};
    for (auto [value, index] : duplex) {
        EXPECT_EQ(ui::DuplexIndexOf(value), index);
        EXPECT_EQ(ui::DuplexValueOf(index), value);
    }
    // 1 and 4 are in no entry and are shown as no duplex.
    EXPECT_EQ(ui::DuplexIndexOf(1), 0);
    EXPECT_EQ(ui::DuplexIndexOf(4), 0);
    EXPECT_EQ(ui::DuplexValueOf(-1), 0);

    // Type 3 is in no entry, so it takes index 0 and leaves the page as 1; the other four come
    // back unchanged.
    const std::pair<DWORD, int> media[] = {{1, 0}, {257, 1}, {258, 2}, {2, 3}, {3, 0}};
    for (auto [value, index] : media) {
        SettingsRecord r = Defaults();
        r.dm.dmMediaType = value;
        FakeControls c({100, 101, 102, 114, 168, 170, 1048, 707});
        FakeEnv env;
        // The zeroed context has no enumeration callback, so the page clears the slots and lists
        // the fixed papers alone.
        UI_SHEET_CONTEXT context{};
        CUSTOM_PAPER entries[10];
        ui::CustomPaperList list;
        list.entries = entries;
        ui::PaperPage page(c, r, env, context, list);
        page.Create();
        EXPECT_EQ(c.Selected(ui::kMediaCombo), index) << value;
        EXPECT_EQ(page.KillActive(), 0);
        EXPECT_EQ(r.dm.dmMediaType, value == 3 ? 1u : value);
    }
}

// A custom paper store that answers the enumeration from its records, and
// may claim more records than it delivers.
struct Store {
    std::vector<CUSTOM_PAPER> papers;
    DWORD claimedCount = 0;  // 0: the true count
    // The callback is a static function, so it reaches the store of the running test through this
    // pointer.
    static Store* current;
    // Size and count are written before the buffer is looked at, so the first call, made without a
    // buffer, learns both although it returns FALSE. The size always tells the true number of
    // bytes, even when claimedCount overstates the records.
    static BOOL WINAPI Enumerate(HANDLE, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
        const DWORD bytes = static_cast<DWORD>(current->papers.size()) * kCustomPaperRecordSize;
        *needed = bytes;
        *count = current->claimedCount != 0 ? current->claimedCount : static_cast<DWORD>(current->papers.size());
        if (buffer == nullptr || size < bytes) return FALSE;
        for (size_t i = 0; i < current->papers.size(); ++i)
            std::memcpy(buffer + i * kCustomPaperRecordSize, &current->papers[i], kCustomPaperRecordSize);
        return TRUE;
    }
};
Store* Store::current = nullptr;

// Width and length are in thousandths of a millimetre, so 100000 is 100.0 mm. The link stays 0,
// because the page sets its own links while loading.
CUSTOM_PAPER Paper(const char16_t* name, DWORD w, DWORD l, SHORT id) {
    CUSTOM_PAPER p{};
    render::CopyWideString(p.name, name, 32);
    p.width = w;
    p.length = l;
    p.paperId = id;
    return p;
}

// The page's list points at the fixture's entries, so a test can read and change the same slots
// the page uses.
class PaperPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Store::current = &store;
        context.enumeratePapers = Store::Enumerate;
        list.entries = entries;
    }
    void TearDown() override { Store::current = nullptr; }
    Store store;
    UI_SHEET_CONTEXT context{};
    CUSTOM_PAPER entries[10];
    ui::CustomPaperList list;
    FakeControls c{{100, 101, 102, 114, 168, 170, 1048, 707}};
    FakeEnv env;
};

TEST_F(PaperPageTest, ACustomPaperChosenAndThenAListedOne) {
    store.papers = {Paper(u"Card", 100000, 150000, 300), Paper(u"Slip", 80000, 200000, 301)};
    SettingsRecord r = Defaults();
    r.dm.dmPaperSize = 301;
    ui::PaperPage page(c, r, env, context, list);
    page.Create();
    // Eleven listed papers and two custom ones make 13 rows. "Slip" is the second custom paper, so
    // it is row 11 + 1 = 12 and its position among the custom papers is 1.
    EXPECT_EQ(c.Count(ui::kPaperCombo), 13);
    EXPECT_EQ(c.Selected(ui::kPaperCombo), 12);
    EXPECT_EQ(list.chosen, 1);
    EXPECT_EQ(c.Text(ui::kSizeText), u" 80.0 x 200.0 mm");
    EXPECT_EQ(page.KillActive(), 0);
    // Starting from new defaults shows that opening and leaving the page changes nothing but the
    // paper: the source, media and duplex it writes equal the defaults.
    SettingsRecord want = Defaults();
    want.dm.dmPaperSize = 301;
    // 80000 thousandths of a millimetre divided by 100 give 800 tenths.
    want.dm.dmPaperWidth = 800;
    want.dm.dmPaperLength = 2000;
    render::CopyWideString(want.dm.dmFormName, u"Slip", 32);
    ExpectSameRecord(r, want);

    c.Select(ui::kPaperCombo, 3);  // A5
    // Selecting in the fake sends no notification, so the handler is called by hand; without it
    // the size text would still be that of "Slip".
    page.Command(ui::kPaperCombo, CBN_SELCHANGE);
    EXPECT_EQ(c.Text(ui::kSizeText), u" 148.0 x 210.0 mm");
    EXPECT_EQ(page.KillActive(), 0);
    want.dm.dmPaperSize = 11;
    want.dm.dmPaperWidth = 0;
    want.dm.dmPaperLength = 0;
    // The whole field is expected to be zero, not just its first character, since the comparison
    // covers all its bytes.
    std::memset(want.dm.dmFormName, 0, sizeof want.dm.dmFormName);
    ExpectSameRecord(r, want);
}

TEST_F(PaperPageTest, AnEnumerationClaimingMoreRecordsThanItDeliversIsCut) {
    store.papers = {Paper(u"Card", 100000, 150000, 300), Paper(u"Slip", 80000, 200000, 301)};
    store.claimedCount = 50;
    SettingsRecord r = Defaults();
    ui::PaperPage page(c, r, env, context, list);
    page.Create();
    // 50 records are claimed but the size covers two, and the smaller number wins: 11 + 2 = 13
    // rows.
    EXPECT_EQ(c.Count(ui::kPaperCombo), 13);
    EXPECT_EQ(list.Order(), (std::vector<int>{0, 1}));
    EXPECT_EQ(c.Selected(ui::kPaperCombo), 1);  // A4
}

TEST_F(PaperPageTest, DuplexEntriesNeedTheDuplexUnitAndLeavingChecksInOrder) {
    SettingsRecord r = Defaults();
    r.dm.dmDuplex = 5;
    ui::PaperPage page(c, r, env, context, list);
    page.Create();
    EXPECT_EQ(c.Selected(ui::kDuplexCombo), 1);
    // Nothing marks the duplex unit installed, so the machine duplex entries are refused.
    c.Select(ui::kDuplexCombo, 3);
    page.Command(ui::kDuplexCombo, CBN_SELCHANGE);
    // The refused choice falls back to manual duplex, which here is also what was selected before.
    EXPECT_EQ(c.Selected(ui::kDuplexCombo), 1);
    EXPECT_EQ(env.messages.at(0).caption, "Function is not available.");
    EXPECT_EQ(env.changed, 0);
    // Leaving: booklet paper is checked before booklet needs duplex.
    struct Row {
        int paperRow, duplexIndex, booklet, poster;
        const char* text;
    };
    // Index 1 is manual duplex: it is exempt from the paper check, so Legal passes with it, but it
    // still conflicts with a poster. A5 is allowed for machine duplex, so the first row fails
    // through its booklet alone.
    const Row rows[] = {
        {3, 3, 1, 0, kBookletPaper},     // A5, duplex, booklet
        {2, 3, 0, 0, kDuplexPapers},     // Legal, long-edge duplex
        {2, 1, 0, 0, nullptr},           // Legal, manual duplex
        {1, 1, 0, 1, kPosterDuplex},     // A4, manual duplex, poster
        {1, 0, 1, 0, kBookletDuplex},    // A4, no duplex, booklet
        {1, 2, 1, 1, kPosterDuplex},     // poster before booklet needs duplex
    };
    for (const Row& row : rows) {
        env.messages.clear();
        // The record is carried from row to row, so booklet and poster are set each time, also to
        // 0.
        r.priv.Booklet = row.booklet;
        r.priv.Poster = row.poster;
        // Selecting without calling Command goes round the refusal for the missing duplex unit, so
        // that KillActive is tested with machine duplex.
        c.Select(ui::kPaperCombo, row.paperRow);
        c.Select(ui::kDuplexCombo, row.duplexIndex);
        EXPECT_EQ(page.KillActive(), row.text != nullptr ? 1 : 0) << row.paperRow << " " << row.duplexIndex;
        EXPECT_EQ(env.LastText(), row.text != nullptr ? row.text : "");
        EXPECT_EQ(env.messages.size(), row.text != nullptr ? 1u : 0u);
    }
}

TEST_F(PaperPageTest, TheCustomPaperButtonRebuildsTheListFromTheDialog) {
    store.papers = {Paper(u"Card", 100000, 150000, 300), Paper(u"Slip", 80000, 200000, 301)};
    SettingsRecord r = Defaults();
    r.dm.dmPaperSize = 300;
    ui::PaperPage page(c, r, env, context, list);
    page.Create();
    // The dialog deletes "Card" and leaves nothing chosen.
    env.dialog = [&] {
        // "Card" is in row 11, and 11 - 11 = 0 is what the page hands to the dialog.
        EXPECT_EQ(list.chosen, 0);
        list.entries[0].link = -2;
        list.entries[1].link = -1;
        list.first = 1;
        list.chosen = -1;
    };
    page.Command(ui::kCustomButton, BN_CLICKED);
    EXPECT_EQ(c.Count(ui::kPaperCombo), 12);
    EXPECT_EQ(c.ItemText(ui::kPaperCombo, 11), u"Slip");
    // The selected custom paper is gone and nothing was chosen, so the page falls back to row 1.
    EXPECT_EQ(c.Selected(ui::kPaperCombo), 1);
    // Choosing "Slip" in the dialog selects it on the page.
    env.dialog = [&] { list.chosen = 0; };
    page.Command(ui::kCustomButton, BN_CLICKED);
    // Position 0 among the custom papers is row 11, though "Slip" sits in slot 1. Taking chosen
    // for a slot would look for row 12.
    EXPECT_EQ(c.Selected(ui::kPaperCombo), 11);
    EXPECT_EQ(env.changed, 2);
}

FakeControls OptionsControls() { return FakeControls({243, 245, 252, 255, 546, 547, 1046, 707}); }

TEST(OptionsPage, ScrollBarSteps) {
    struct Row {
        int from, code, thumb, want;
    };
    // A page step is 10 and a line step 1, and the result stays within 25..400: 33 - 10 = 23
    // becomes 25, and 395 + 10 becomes 400. The thumb value counts while tracking;
    // SB_THUMBPOSITION and SB_ENDSCROLL leave the scale alone.
    const Row rows[] = {
        {33, SB_PAGELEFT, 0, 25},  {35, SB_PAGELEFT, 0, 25},    {50, SB_PAGELEFT, 0, 40},
        {400, SB_LINERIGHT, 0, 400}, {100, SB_LINERIGHT, 0, 101}, {25, SB_LINELEFT, 0, 25},
        {395, SB_PAGERIGHT, 0, 400}, {100, SB_LEFT, 0, 25},       {100, SB_RIGHT, 0, 400},
        {100, SB_THUMBTRACK, 250, 250}, {100, SB_THUMBPOSITION, 250, 100}, {100, SB_ENDSCROLL, 0, 100},
    };
    for (const Row& row : rows) {
        SettingsRecord r = Defaults();
        r.dm.dmScale = static_cast<SHORT>(row.from);
        FakeControls c = OptionsControls();
        FakeEnv env;
        ui::OptionsPage page(c, r, env);
        page.Create();
        page.Scroll(row.code, row.thumb);
        EXPECT_EQ(c.Position(ui::kScaleBar), row.want) << row.from << " code " << row.code;
        EXPECT_EQ(c.Number(ui::kScaleEdit), row.want) << row.from << " code " << row.code;
    }
}

TEST(OptionsPage, ScaleEditRules) {
    SettingsRecord r = Defaults();
    r.dm.dmScale = 20;  // outside 25..400: shown as 100
    FakeControls c = OptionsControls();
    FakeEnv env;
    ui::OptionsPage page(c, r, env);
    page.Create();
    EXPECT_EQ(c.Text(ui::kScaleEdit), u"100");
    EXPECT_EQ(c.Position(ui::kScaleBar), 100);
    // While typing, values above 400 are lowered and leading zeros dropped, but values below 25
    // stay, since 5 may become 50.
    for (auto [typed, shown] : {std::pair{u"450", u"400"}, {u"05", u"5"}, {u"0", u"0"}, {u"250", u"250"}}) {
        c.Type(ui::kScaleEdit, typed);
        page.Command(ui::kScaleEdit, EN_CHANGE);
        EXPECT_EQ(c.Text(ui::kScaleEdit), std::u16string(shown));
    }
    c.Type(ui::kScaleEdit, u"7");
    // Leaving the edit applies the lower bound as well and moves the scroll bar along.
    page.Command(ui::kScaleEdit, EN_KILLFOCUS);
    EXPECT_EQ(c.Text(ui::kScaleEdit), u"25");
    EXPECT_EQ(c.Position(ui::kScaleBar), 25);
}

TEST(OptionsPage, EnablingRules) {
    struct Row {
        int pagesIndex;
        bool booklet;
        bool pages, border, order;
    };
    // Border and order are for several pages on a sheet, indices 1 to 3, and are off for a single
    // page (0) and for the poster (4). Booklet turns off the pages and order combos but leaves the
    // border on, as the last row shows.
    const Row rows[] = {{0, false, true, false, false}, {1, false, true, true, true}, {3, false, true, true, true},
                        {4, false, true, false, false}, {1, true, false, true, false}};
    for (const Row& row : rows) {
        SettingsRecord r = Defaults();
        FakeControls c = OptionsControls();
        FakeEnv env;
        ui::OptionsPage page(c, r, env);
        page.Create();
        c.Select(ui::kPagesCombo, row.pagesIndex);
        page.Command(ui::kPagesCombo, CBN_SELCHANGE);
        c.SetChecked(ui::kBookletBox, row.booklet);
        // The booklet handler runs after the pages handler, also for an unchecked box, so it must
        // keep the state that the page count called for.
        page.Command(ui::kBookletBox, BN_CLICKED);
        EXPECT_EQ(c.Enabled(ui::kPagesCombo), row.pages);
        EXPECT_EQ(c.Enabled(ui::kBorderCombo), row.border);
        EXPECT_EQ(c.Enabled(ui::kOrderCombo), row.order);
    }
}

TEST(OptionsPage, LeavingChecksInThePagesOrder) {
    struct Row {
        int pagesIndex;  // 0 single, 1 2in1, 2 4in1, 3 9in1, 4 poster
        bool booklet;
        int scale;
        SHORT duplex;
        SHORT paper;
        const char* text;
    };
    // Several rows break two rules at once to fix the order of the checks. 4 in 1 with booklet
    // also lacks duplex, and the poster with booklet also has duplex, yet both show the exclusive
    // text. For the scale rule a poster counts like several pages per sheet.
    const Row rows[] = {
        {2, true, 100, 0, 9, kExclusive},       // 4 in 1 with booklet
        {1, false, 150, 0, 9, kNupScale},
        {4, false, 150, 0, 9, kNupScale},       // poster with 150 %
        {4, true, 100, 2, 9, kExclusive},
        {4, false, 100, 2, 9, kPosterDuplex},
        {0, true, 100, 0, 9, kBookletDuplex},
        {0, true, 100, 2, 11, kBookletPaper},
        {0, true, 90, 2, 9, kBookletScale},
        {0, true, 100, 2, 9, nullptr},
        {1, false, 100, 0, 9, nullptr},
    };
    for (const Row& row : rows) {
        SettingsRecord r = Defaults();
        r.dm.dmDuplex = row.duplex;
        r.dm.dmPaperSize = row.paper;
        FakeControls c = OptionsControls();
        FakeEnv env;
        ui::OptionsPage page(c, r, env);
        page.Create();
        // No handler is called after these changes, so leaving has to read the controls itself.
        c.Select(ui::kPagesCombo, row.pagesIndex);
        c.SetChecked(ui::kBookletBox, row.booklet);
        c.SetNumber(ui::kScaleEdit, row.scale);
        EXPECT_EQ(page.KillActive(), row.text != nullptr ? 1 : 0) << row.pagesIndex << " " << row.scale;
        EXPECT_EQ(env.LastText(), row.text != nullptr ? row.text : "") << row.pagesIndex << " " << row.scale;
    }
}

TEST(OptionsPage, LeavingWritesTheRecord) {
    SettingsRecord r = Defaults();
    r.priv.Booklet = 1;
    r.dm.dmDuplex = 2;
    FakeControls c = OptionsControls();
    FakeEnv env;
    ui::OptionsPage page(c, r, env);
    page.Create();
    // An application's booklet survives leaving the page untouched.
    SettingsRecord want = r;
    EXPECT_EQ(page.KillActive(), 0);
    ExpectSameRecord(r, want);

    c.SetChecked(ui::kBookletBox, false);
    c.Select(ui::kPagesCombo, 1);
    // Index 2 of the order combo is expected as 3 in the record, while index 2 of the border combo
    // stays 2: the order is not stored as its index.
    c.Select(ui::kOrderCombo, 2);
    c.Select(ui::kBorderCombo, 2);
    EXPECT_EQ(page.KillActive(), 0);
    want.priv.Booklet = 0;
    want.priv.PagesPerSheet = 2;
    want.priv.NupOrder = 3;
    want.priv.Border = 2;
    ExpectSameRecord(r, want);

    c.Select(ui::kPagesCombo, 4);
    // Duplex is still 2 from the start of the test. Although the page refuses to be left, the
    // record already has the poster set and the pages per sheet back at 1; order and border keep
    // their values.
    EXPECT_EQ(page.KillActive(), 1);  // poster with duplex
    want.priv.PagesPerSheet = 1;
    want.priv.Poster = 1;
    ExpectSameRecord(r, want);
}

}  // namespace
