// The property sheet and template dialogs on the offscreen platform: page
// records and their callbacks, the sheet notifications, and the controls of a
// template driven and read by their ids.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>

#include <string>
#include <vector>

#include "forms/dialog.h"
#include "forms/dialog_units.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "forms/prop_sheet.h"
#include "forms_test_app.h"

namespace {

using plat::forms::DialogCore;
using plat::forms::DrawOp;
using plat::forms::PropertySheet;
using plat::res::ControlKind;

// Bitmap 1: left half black; bitmap 2: top half red.
void PaintLeftBlack(std::uint32_t* p, int w, int h) {
    // Pixels are 0xAARRGGBB, row after row. At the 8 by 6 used here, columns 0 to 3 are black and
    // 4 to 7 white.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * w + x] = x < w / 2 ? 0xFF000000u : 0xFFFFFFFFu;
}
void PaintTopRed(std::uint32_t* p, int w, int h) {
    // With a height of 6, rows 0 to 2 are red and rows 3 to 5 black.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * w + x] = y < h / 2 ? 0xFFFF0000u : 0xFF000000u;
}

// The four numbers after the text are position and size in dialog units, not pixels. The tests
// address controls by the ids in the first column; -1 marks the group box, which cannot be looked
// up. The last value of up-down 14 is 13, the edit it steps.
const plat::res::ControlTemplate kPage[] = {
    {-1, ControlKind::Group, u"群組", 4, 4, 200, 100},
    {10, ControlKind::Radio, u"直印", 8, 14, 50, 10, 1},
    {11, ControlKind::Radio, u"橫印", 60, 14, 50, 10, 1},
    {12, ControlKind::Check, u"Check", 8, 26, 50, 10},
    {13, ControlKind::Edit, nullptr, 8, 38, 30, 12},
    {14, ControlKind::UpDown, nullptr, 38, 38, 10, 12, 0, 13},
    {15, ControlKind::DropList, nullptr, 8, 52, 80, 60},
    {16, ControlKind::SortedList, nullptr, 100, 52, 60, 40},
    {17, ControlKind::HScroll, nullptr, 8, 70, 80, 10},
    {18, ControlKind::OwnerDraw, nullptr, 120, 10, 40, 30},
    {19, ControlKind::Static, u"Static", 8, 90, 60, 8},
};
const plat::res::ControlTemplate kDialog[] = {
    {20, ControlKind::DropDown, nullptr, 8, 8, 80, 60},
    {1, ControlKind::Button, u"關閉", 8, 30, 40, 14},
};
// Templates 100 and 101 share one set of controls, so an id such as 12 exists on both pages and
// only the page object tells them apart.
const plat::res::DialogTemplate kDialogs[] = {
    {100, u"Page one", u"MS Shell Dlg", 8, 210, 110, kPage, std::size(kPage)},
    {101, u"Page two", u"MS Shell Dlg", 8, 210, 110, kPage, std::size(kPage)},
    {200, u"Modal", u"MS Shell Dlg", 8, 100, 50, kDialog, std::size(kDialog)},
};
const plat::res::BitmapEntry kBitmaps[] = {{1, 8, 6, PaintLeftBlack}, {2, 8, 6, PaintTopRed}};
const plat::res::StringEntry kStrings[] = {{7, u"seven"}};
const plat::res::ResourceTable kTable = {kStrings, std::size(kStrings), kBitmaps, std::size(kBitmaps),
                                         kDialogs, std::size(kDialogs)};

}  // namespace

// Makes kTable the program's own resources, the ones found when the module handle is null, as in
// Record and the LoadStringW calls. It stands at global scope, which is why the unnamed namespace
// is closed and reopened around it.
PLATFORM_MODULE_RESOURCES(kTable)

namespace {

// Works both ways: the callbacks append to events, and the tests set the two answers that the
// callbacks give back.
struct Log {
    std::vector<std::string> events;
    // 0 lets the page lose the focus of the sheet; 1 keeps the user on it.
    LRESULT killActiveAnswer = 0;
    UINT createAnswer = TRUE;
};
// The callbacks are plain function pointers and cannot capture the fixture, so they reach its log
// through this. It is set only from SetUp to TearDown; a sheet has to be gone by then, because its
// release callback uses the pointer too.
Log* gLog = nullptr;

std::string Name(UINT code) {
    switch (code) {
        case PSN_SETACTIVE: return "setactive";
        case PSN_KILLACTIVE: return "killactive";
        case PSN_APPLY: return "apply";
        case PSN_RESET: return "reset";
        case PSN_HELP: return "help";
        // A notification without a name here is still logged, so an unexpected one breaks the
        // comparison of events instead of passing unseen.
        default: return "notify";
    }
}

INT_PTR WINAPI PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only WM_INITDIALOG carries the page record in lParam. For other messages page is null and
    // must not be read.
    const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(
        message == WM_INITDIALOG ? lParam : 0);
    switch (message) {
        case WM_INITDIALOG:
            gLog->events.push_back("init " + std::to_string(page->lParam));
            return TRUE;
        case WM_COMMAND:
            gLog->events.push_back("command " + std::to_string(LOWORD(wParam)) + " " +
                                   std::to_string(HIWORD(wParam)));
            // Each command counts as a change, which is what enables the Apply button in the
            // tests.
            plat::forms::PropSheetChanged(dialog);
            return TRUE;
        case WM_HSCROLL:
            // lParam holds the id of the scroll bar here, not a window handle as in Win32, so the
            // log can name the control.
            gLog->events.push_back("hscroll " + std::to_string(lParam) + " " + std::to_string(LOWORD(wParam)) +
                                   " " + std::to_string(HIWORD(wParam)));
            return TRUE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
            // An apply notification also logs its lParam, which tells the two buttons apart: 1
            // after OK, 0 after Apply.
            gLog->events.push_back(Name(n->hdr.code) + (n->hdr.code == PSN_APPLY ? " " + std::to_string(n->lParam) : ""));
            // Returning TRUE only says that the message was handled; the answer itself has to be
            // stored with SetDialogResult.
            if (n->hdr.code == PSN_KILLACTIVE) plat::forms::SetDialogResult(dialog, gLog->killActiveAnswer);
            return TRUE;
        }
        default: return FALSE;
    }
}

UINT WINAPI PageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
    gLog->events.push_back(std::string(message == PSPCB_CREATE ? "create " : "release ") +
                           std::to_string(page->lParam));
    return message == PSPCB_CREATE ? gLog->createAnswer : TRUE;
}

PROPSHEETPAGEW Record(UINT templateId, LPARAM param) {
    // Zeroing the record first leaves the unused members null. The callback member counts only
    // because PSP_USECALLBACK is set.
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof(p);
    p.dwFlags = PSP_USECALLBACK;
    p.hInstance = nullptr;  // the program's own resources
    p.pszTemplate = MAKEINTRESOURCEW(templateId);
    p.pfnDlgProc = PageProc;
    p.lParam = param;
    p.pfnCallback = PageCallback;
    return p;
}

class PropSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        formstest::App();
        gLog = &log;
    }
    void TearDown() override { gLog = nullptr; }
    Log log;
};

TEST_F(PropSheetTest, PagesGetOneCreateWhenAddedAndOneReleaseWhenTheSheetGoes) {
    {
        PropertySheet sheet(QStringLiteral("Sheet"));
        ASSERT_TRUE(sheet.AddPage(Record(100, 1)));
        ASSERT_TRUE(sheet.AddPage(Record(101, 2)));
        // From here the create callback refuses, so the third page is dropped: it logs "create 3"
        // but gets neither an init nor a release.
        log.createAnswer = FALSE;
        EXPECT_FALSE(sheet.AddPage(Record(100, 3)));
        EXPECT_EQ(sheet.PageCount(), 2);
        EXPECT_EQ(sheet.Page(1)->Caption(), QStringLiteral("Page two"));
        sheet.SelectPage(1);
        sheet.PressCancel();
    }
    // The first page becomes active as soon as it is added, the second is initialised but stays in
    // the background. SelectPage then gives the killactive and setactive pair, and cancelling
    // sends a reset to each of the two pages.
    const std::vector<std::string> want = {"create 1", "init 1",   "setactive", "create 2", "init 2",
                                           "create 3", "killactive", "setactive", "reset",    "reset",
                                           "release 1", "release 2"};
    EXPECT_EQ(log.events, want);
}

TEST_F(PropSheetTest, KillActiveAnswerOneKeepsTheUserOnThePage) {
    PropertySheet sheet(QStringLiteral("Sheet"));
    sheet.AddPage(Record(100, 1));
    sheet.AddPage(Record(101, 2));
    log.killActiveAnswer = 1;
    // The current page is asked before it is left. Apply and OK ask it too, so with the answer 1
    // all three fail and the sheet stays open.
    EXPECT_FALSE(sheet.SelectPage(1));
    EXPECT_EQ(sheet.CurrentIndex(), 0);
    EXPECT_FALSE(sheet.PressApply());
    EXPECT_FALSE(sheet.PressOk());
    EXPECT_FALSE(sheet.Closed());
    log.events.clear();
    log.killActiveAnswer = 0;
    EXPECT_TRUE(sheet.PressOk());
    EXPECT_TRUE(sheet.Closed());
    // Only the active page is asked with killactive, but both pages are told to apply, including
    // the second, which was never selected.
    EXPECT_EQ(log.events, (std::vector<std::string>{"killactive", "apply 1", "apply 1"}));
}

TEST_F(PropSheetTest, ChangesEnableApplyAndApplyNotifiesEveryPage) {
    PropertySheet sheet(QStringLiteral("Sheet"));
    sheet.AddPage(Record(100, 1));
    sheet.AddPage(Record(101, 2));
    EXPECT_FALSE(sheet.ApplyEnabled());
    // The click reaches PageProc as WM_COMMAND, and its call to PropSheetChanged is what enables
    // Apply.
    sheet.Page(0)->Click(12);
    EXPECT_TRUE(sheet.ApplyEnabled());
    EXPECT_TRUE(sheet.Page(0)->Checked(12));
    log.events.clear();
    EXPECT_TRUE(sheet.PressApply());
    EXPECT_FALSE(sheet.ApplyEnabled());
    EXPECT_EQ(log.events, (std::vector<std::string>{"killactive", "apply 0", "apply 0"}));
    // Any page's handle leads to the sheet, so asking through the second page still names the
    // first as current.
    EXPECT_EQ(plat::forms::PropSheetCurrentPage(sheet.Page(1)->Handle()), sheet.Page(0)->Handle());
}

TEST_F(PropSheetTest, ControlsAreDrivenAndReadByTheirIds) {
    PropertySheet sheet(QStringLiteral("Sheet"));
    sheet.AddPage(Record(100, 1));
    DialogCore& page = *sheet.Page(0);
    // Radios of one group are exclusive.
    page.SetChecked(10, true);
    page.Click(11);
    EXPECT_FALSE(page.Checked(10));
    EXPECT_TRUE(page.Checked(11));
    // An edit keeps its limit, takes back its last change, and its up-down
    // steps it inside the range.
    page.SetLimit(13, 2);
    page.SetRange(14, 1, 99);
    page.SetText(13, u"98");
    // Typing replaces the text and is cut at the limit of 2, giving "12". Had it been added to
    // "98", the full edit would have stayed as it was.
    page.Type(13, u"1234");
    EXPECT_EQ(page.Text(13), u"12");
    page.Undo(13);
    EXPECT_EQ(page.Text(13), u"98");
    page.Step(14, 1);
    // The first step goes from 98 to 99; the second is held at the upper end of the range.
    page.Step(14, 1);
    EXPECT_EQ(page.Number(13), 99);
    // Combo items carry their data; a sorted list inserts in order.
    EXPECT_EQ(page.Add(15, u"b", 20), 0);
    // Add returns the index of the new item. List 15 keeps the order of insertion, so "a" comes
    // after "b", while "alpha" in the sorted list 16 goes in at 0 and pushes "zeta" to 1.
    EXPECT_EQ(page.Add(15, u"a", 10), 1);
    // Adding items selects none of them.
    EXPECT_EQ(page.Selected(15), -1);
    page.Choose(15, 1);
    EXPECT_EQ(page.Data(15, page.Selected(15)), 10);
    EXPECT_EQ(page.Text(15), u"a");
    page.Add(16, u"zeta", 1);
    EXPECT_EQ(page.Add(16, u"alpha", 2), 0);
    EXPECT_EQ(page.ItemText(16, 1), u"zeta");
    // The scroll bar reports what was done to it and moves only when told.
    page.SetRange(17, 25, 400);
    page.SetPosition(17, 100);
    log.events.clear();
    // The log line shows id 17, code 2 for SB_PAGELEFT and position 0. Position stays at 100
    // because moving the bar is left to the procedure, which does not do it here.
    page.Scroll(17, SB_PAGELEFT);
    EXPECT_EQ(page.Position(17), 100);
    const std::vector<std::string> want = {"hscroll 17 2 0"};
    EXPECT_EQ(log.events, want);
    EXPECT_EQ(page.Text(19), u"Static");
    EXPECT_FALSE(page.Has(-1));
}

TEST_F(PropSheetTest, EditNotificationsAndCommandsReachTheProcedure) {
    PropertySheet sheet(QStringLiteral("Sheet"));
    sheet.AddPage(Record(100, 1));
    DialogCore& page = *sheet.Page(0);
    log.events.clear();
    page.Type(13, u"5");
    page.Leave(13);
    page.Choose(15, -1);
    page.Click(18);
    // The second number is the Win32 notification code. Typing sends EN_UPDATE (1024) and then
    // EN_CHANGE (768), leaving the edit sends EN_KILLFOCUS (512). Choosing in the list sends
    // CBN_SELCHANGE (1), even for -1, and a click is 0.
    const std::vector<std::string> want = {"command 13 1024", "command 13 768", "command 13 512", "command 15 1",
                                           "command 18 0"};
    EXPECT_EQ(log.events, want);
}

TEST_F(PropSheetTest, OwnerDrawnControlsCombineBitmapsWithRasterOperations) {
    PropertySheet sheet(QStringLiteral("Sheet"));
    sheet.AddPage(Record(100, 1));
    DialogCore& page = *sheet.Page(0);
    DrawOp mask;
    mask.kind = DrawOp::Kind::Bitmap;
    mask.bitmap = 1;
    mask.dest = {0, 0, 8, 6};
    // The operations run in list order. ANDing bitmap 1 onto a white surface leaves bitmap 1, and
    // XORing bitmap 2 onto that gives a ^ b. At the top left 0 ^ 0xFF0000 is red, at the top right
    // 0xFFFFFF ^ 0xFF0000 is 0x00FFFF.
    mask.rop = SRCAND;
    DrawOp image = mask;
    image.bitmap = 2;
    image.rop = SRCINVERT;
    DrawOp stretched = mask;
    stretched.rop = SRCCOPY;
    // Starts at x 10, clear of the 8 columns that the first two operations use, so each result can
    // be checked separately.
    stretched.dest = {10, 0, 8, 12};
    stretched.source = {0, 0, 4, 6};
    page.SetDrawing(18, {mask, image, stretched});
    const QImage shown = page.Rendering(18);
    const QImage a = plat::forms::LoadBitmapImage(nullptr, 1);
    const QImage b = plat::forms::LoadBitmapImage(nullptr, 2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The masks drop the alpha byte, so only the colours are compared.
            const QRgb want = ((0xFFFFFFu & a.pixel(x, y)) ^ (0xFFFFFFu & b.pixel(x, y)));
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFFu, want) << x << "," << y;
        }
    // The left half of bitmap 1 stretched to twice its size: all black.
    for (int y = 0; y < 12; ++y)
        for (int x = 10; x < 18; ++x) ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFFu, 0u);
}

TEST_F(PropSheetTest, TemplatesMeasureInDialogUnitsOfTheCjkFont) {
    PropertySheet sheet(QStringLiteral("Sheet"));
    sheet.AddPage(Record(100, 1));
    DialogCore& page = *sheet.Page(0);
    EXPECT_EQ(QFontInfo(page.font()).family(), plat::forms::CjkFontFamily());
    const plat::forms::DialogUnits du(page.font());
    // The expected rectangle is worked out from the page's own font, since the pixel size of a
    // dialog unit changes with it.
    EXPECT_EQ(page.Control(18)->geometry(), du.Rect(120, 10, 40, 30));
    WCHAR buffer[8];
    // The result is the length without the terminating null, 5 for "seven"; an unknown id gives 0.
    EXPECT_EQ(LoadStringW(nullptr, 7, buffer, 8), 5);
    EXPECT_EQ(std::u16string(buffer), u"seven");
    EXPECT_EQ(LoadStringW(nullptr, 8, buffer, 8), 0);
}

INT_PTR WINAPI ModalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The digit is made by adding lParam to '0', so this works for 0 to 9 only: 7 gives "init
        // 7".
        plat::forms::DialogControls(dialog)->SetText(20, std::u16string(u"init ") + char16_t(u'0' + lParam));
        return TRUE;
    }
    // Id 1 is the template's button. Id 2 has no control in it; it is the cancel command that
    // Escape produces.
    if (message == WM_COMMAND && (LOWORD(wParam) == 1 || LOWORD(wParam) == 2)) {
        plat::forms::EndDialog(dialog, LOWORD(wParam) == 1 ? 42 : 43);
        return TRUE;
    }
    return FALSE;
}

TEST_F(PropSheetTest, ModalDialogsRunThroughTheModalServiceAndEndWithTheirValue) {
    plat::forms::test::ScriptedModals modals;
    std::u16string seen;
    // The modal service finds the script by window class, and "#32770" is the class name of Win32
    // dialogs. The script's return value of 0 is not the result: the click runs ModalProc, whose
    // EndDialog sets 42.
    modals.Script("#32770", [&](plat::forms::Form& form) {
        DialogCore* core = plat::forms::ModalDialogCore(form);
        seen = core->Text(20);
        core->Click(1);
        return 0;
    });
    EXPECT_EQ(plat::forms::DialogBoxParamW(nullptr, 200, nullptr, ModalProc, 7), 42);
    EXPECT_EQ(seen, u"init 7");
    modals.Script("#32770", [&](plat::forms::Form& form) {
        form.PressKey(27);
        return 0;
    });
    EXPECT_EQ(plat::forms::DialogBoxParamW(nullptr, 200, nullptr, ModalProc, 7), 43);
    // There is no template 999, so the call fails with -1 and no dialog is run.
    EXPECT_EQ(plat::forms::DialogBoxParamW(nullptr, 999, nullptr, ModalProc, 7), -1);
}

}  // namespace
