// The settings pages library itself, loaded by the queue host from a queue's
// driver and shown on the property sheet offscreen: page order, the Device
// page, the missing companion, the commit protocol, a custom paper that
// becomes a queue form, the pictures pixel for pixel, the fonts' coverage,
// and a screenshot of every page and the custom paper dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QRawFont>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "controls_ids.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "forms/prop_sheet.h"
#include "print_stream_check.h"
#include "settings_record.h"
#include "sheet_host.h"
#include "temp_root.h"
#include "win/gdi_dc.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

using plat::forms::DialogCore;
using plat::forms::PropertySheet;

// Install registers the driver and the queue under this one name, and Open, Stored and the device
// context of the printing test look the queue up by it.
constexpr char16_t kQueue[] = u"TESSARO ZR640";

// Created on the first call and shared by every test in the process. It is never deleted, so no
// widget can outlive it, and the static argc and argv stay valid for as long as it exists.
plat::forms::Application& App() {
    static int argc = 1;
    static char name[] = "uitest_sheet";
    static char* argv[] = {name, nullptr};
    static auto* app = new plat::forms::Application(argc, argv);
    return *app;
}

// The folder is relative to the working directory, so the pictures land where the test is started.
// An existing folder is no error, and pictures of an earlier run are overwritten by name.
std::filesystem::path ShotDir() {
    auto dir = std::filesystem::current_path() / "uitest_sheet_screens";
    std::filesystem::create_directories(dir);
    return dir;
}

// Gives each test a temporary Windows tree with an installed driver and one queue. A test opens a
// sheet with Open, works its controls, presses OK, Apply or Cancel, releases the pages, and then
// compares the host's commit count and the record read back by Stored.
class SheetTest : public ::testing::Test {
protected:
    // The members are constructed before this runs, so in the first test they exist before the
    // application object does. A member that needs the application in its constructor would have
    // to be created here instead.
    void SetUp() override {
        App();
        Install(true);
    }
    // May run twice in one test: SetUp installs everything, and a second call with false takes the
    // companion away again.
    void Install(bool companion) {
        const auto folder = root_.c() / "windows/system32/spool/drivers/w32x86/3";
        std::filesystem::create_directories(folder);
        // Without this option copy_file throws when the target exists, which is the case on a
        // second call of Install.
        const auto copy = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(mfptest::BinDir() / "libdv47k2ui.so", folder / "libdv47k2ui.so", copy);
        std::filesystem::copy_file(mfptest::BinDir() / "libDV47K2DR.so", folder / "libDV47K2DR.so", copy);
        if (companion) std::filesystem::copy_file(mfptest::BinDir() / "libDV47K2RC.so", folder / "libDV47K2RC.so", copy);
        else std::filesystem::remove(folder / "libDV47K2RC.so");
        std::u16string name = kQueue, path = u"c:\\windows\\system32\\spool\\drivers\\w32x86\\3\\DV47K2DR.DLL",
                       config = u"c:\\windows\\system32\\spool\\drivers\\w32x86\\3\\DV47K2UI.DLL";
        // The fields are version, name, environment, driver path, data file and configuration
        // file. The null environment means the current one, and the driver path also serves as the
        // data file. The paths carry the Windows names, while the files copied above are shared
        // objects.
        DRIVER_INFO_2W driver{3, name.data(), nullptr, path.data(), path.data(), config.data()};
        AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));
        render::SetMetricFlag(true);
        render::SetDefaultDevmode(&settings_, kQueue);
        // The port is a file, so a print job ends up as job.prn in the root of the temporary C
        // drive, where the custom paper test reads it.
        std::u16string port = u"c:\\job.prn";
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        info.pDriverName = name.data();
        // The pointer is to the DEVMODE at the head of the whole record. The private settings lie
        // behind it, and Stored reads both parts back from the queue.
        info.pDevMode = &settings_.dm;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        // A null handle is tolerated here. A queue that could not be added shows up in Open or
        // Stored, whose first step is to open it by name.
        if (h != nullptr) ClosePrinter(h);
    }
    // The queue's record as stored now.
    render::SettingsRecord Stored() {
        // Reads through the spooler and not from the host, so the tests see what was really
        // committed and not what the pages are still editing.
        render::SettingsRecord r{};
        HANDLE h = nullptr;
        std::u16string name = kQueue;
        EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
        DWORD needed = 0;
        // The first call passes no buffer and only learns the size; the second one fills it.
        GetPrinterW(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
        // pDevMode points into the buffer, so the record is copied out before the buffer goes. The
        // copy takes the full record size and relies on the queue holding a DEVMODE of at least
        // that length.
        std::memcpy(&r, reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode, sizeof r);
        ClosePrinter(h);
        return r;
    }
    // The parameter want is the result expected from AddPages: 1 when the pages were added, -1
    // when the library refuses. The checks do not stop the test, so the caller gets a sheet even
    // then, possibly an empty one. The host is shared, so one sheet's pages are released before
    // the next is opened.
    std::unique_ptr<PropertySheet> Open(DWORD flags = 0, LONG want = 1) {
        EXPECT_TRUE(host_.Open(kQueue)) << host_.Error();
        auto sheet = std::make_unique<PropertySheet>(QStringLiteral("TESSARO ZR640 Properties"));
        EXPECT_EQ(host_.AddPages(*sheet, flags), want) << host_.Error();
        return sheet;
    }
    // A path in the host's file system, as LoadLibraryA is given here, and not the Windows path
    // under which the driver is registered.
    std::string DriverFile(const char* name) const {
        return (root_.c() / "windows/system32/spool/drivers/w32x86/3" / name).string();
    }
    render::SettingsRecord& Edited() { return *reinterpret_cast<render::SettingsRecord*>(host_.Settings().data()); }

    // Declared first and so destroyed last: the host lets go of the queue and the library before
    // the temporary tree disappears.
    mfptest::TempRoot root_;
    render::SettingsRecord settings_{};
    plat::printui::QueueSheetHost host_;
    // Catches message boxes while the fixture lives, so a refused page cannot block the run; the
    // tests read the texts from Calls.
    plat::forms::test::ScriptedMessageBoxes boxes_;
};

// Lists the pages by the id of their dialog template, in sheet order, so one comparison covers
// both which pages came and their order.
std::vector<UINT> Templates(const PropertySheet& sheet) {
    std::vector<UINT> ids;
    for (int i = 0; i < sheet.PageCount(); ++i) ids.push_back(sheet.Page(i)->Template()->id);
    return ids;
}

TEST_F(SheetTest, DocumentPagesArriveInOrderAndOkCommitsOnceAtTheLastRelease) {
    auto sheet = Open();
    EXPECT_EQ(Templates(*sheet), (std::vector<UINT>{500, 512, 506, 513}));
    EXPECT_EQ(host_.Context().pageCount, 4);
    DialogCore& layout = *sheet->Page(0);
    layout.Click(ui::kLandscape);
    EXPECT_TRUE(sheet->ApplyEnabled());
    // Moves to another page first, so the orientation changed on page 0 has to survive the page
    // change.
    ASSERT_TRUE(sheet->SelectPage(1));
    ASSERT_TRUE(sheet->PressOk());
    // OK only notes the result in applyState. The queue is written when the last page is released,
    // as the page count falls from 4 to 0, so reading the record before ReleasePages would show
    // the old settings.
    EXPECT_EQ(host_.Commits(), 0);
    EXPECT_EQ(host_.Context().applyState, kApplyOk);
    sheet->ReleasePages();
    EXPECT_EQ(host_.Commits(), 1);
    EXPECT_EQ(host_.Context().pageCount, 0);
    // 2 is DMORIENT_LANDSCAPE.
    EXPECT_EQ(Stored().dm.dmOrientation, 2);
}

TEST_F(SheetTest, ApplyCommitsOnceAtThePressAndCancelAfterwardsNoMore) {
    auto sheet = Open();
    sheet->Page(0)->Click(ui::kLandscape);
    ASSERT_TRUE(sheet->PressApply());
    // Unlike OK, Apply writes at once, while all pages are still alive. The release that follows
    // must not write a second time, hence the same count at the end.
    EXPECT_EQ(host_.Commits(), 1);
    EXPECT_EQ(Stored().dm.dmOrientation, 2);
    sheet->PressCancel();
    sheet->ReleasePages();
    EXPECT_EQ(host_.Commits(), 1);
}

TEST_F(SheetTest, CancelAloneAndARefusedPageCommitNothing) {
    {
        // The inner scope destroys the first sheet before the same host opens the next one. The
        // commit count is not reset, so the 0 at the end of the test covers both sheets.
        auto sheet = Open();
        sheet->PressCancel();
        sheet->ReleasePages();
        EXPECT_EQ(host_.Commits(), 0);
    }
    auto sheet = Open();
    ASSERT_TRUE(sheet->SelectPage(2));
    DialogCore& options = *sheet->Page(2);
    options.Choose(ui::kPagesCombo, 4);  // poster
    // Either choice is accepted alone; it is a scale other than 100 together with several pages
    // per sheet that the page refuses.
    options.Type(ui::kScaleEdit, u"150");
    // A refused OK returns false and leaves the sheet open on the refusing page, so the sheet
    // still has to be cancelled.
    EXPECT_FALSE(sheet->PressOk());
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    // Compared character by character, so a change to the library's string has to be made here
    // too.
    EXPECT_EQ(boxes_.Calls()[0].text, "Scaling mush be 100% when NUP is large than 1.");
    EXPECT_EQ(sheet->CurrentIndex(), 2);
    sheet->PressCancel();
    sheet->ReleasePages();
    EXPECT_EQ(host_.Commits(), 0);
    EXPECT_EQ(Stored().priv.Poster, 0);
}

TEST_F(SheetTest, TheDevicePageComesAloneAndOkClosesIt) {
    auto sheet = Open(kSheetDeviceOnly);
    EXPECT_EQ(Templates(*sheet), (std::vector<UINT>{511}));
    EXPECT_EQ(sheet->Page(0)->Text(ui::kVersionText), u"版本: 1.0.0");
    EXPECT_TRUE(sheet->PressOk());
    sheet->ReleasePages();
    // OK commits once even though nothing on the page was changed.
    EXPECT_EQ(host_.Commits(), 1);
}

TEST_F(SheetTest, WithoutTheCompanionNoPageIsAdded) {
    // SetUp has already installed the companion, so this call removes its file before the library
    // is loaded.
    Install(false);
    auto sheet = Open(0, -1);
    EXPECT_EQ(sheet->PageCount(), 0);
    EXPECT_EQ(host_.Context().pageCount, 0);
}

TEST_F(SheetTest, ACustomPaperSavedInTheDialogIsAQueueFormThePaperCheckFinds) {
    plat::forms::test::ScriptedModals modals;
    // The script has to be registered before the click that opens the dialog. It plays the user
    // while the click is still being handled, and Click returns once the dialog has closed.
    // "#32770" is the Windows class name of dialogs.
    modals.Script("#32770", [&](plat::forms::Form& form) {
        DialogCore* d = plat::forms::ModalDialogCore(form);
        EXPECT_EQ(d->Text(ui::kNameCombo), u"Untitled");
        d->Type(ui::kNameCombo, u"Card");
        // Sizes are typed in tenths of a millimetre: 1000 by 1500 is shown below as 100.0 x 150.0
        // mm and stored unchanged in the DEVMODE.
        d->Type(ui::kWidthEdit, u"1000");
        d->Type(ui::kLengthEdit, u"1500");
        d->Click(ui::kSaveButton);
        form.grab().save(QString::fromStdString((ShotDir() / "dialog_503.png").string()));
        d->Click(ui::kCloseButton);
        return 0;
    });
    auto sheet = Open();
    ASSERT_TRUE(sheet->SelectPage(1));
    DialogCore& paper = *sheet->Page(1);
    paper.Click(ui::kCustomButton);
    EXPECT_EQ(modals.Calls().size(), 1u);
    EXPECT_EQ(paper.Selected(ui::kPaperCombo), 11);
    EXPECT_EQ(paper.Text(ui::kSizeText), u" 100.0 x 150.0 mm");
    ASSERT_TRUE(sheet->PressOk());
    sheet->ReleasePages();
    const render::SettingsRecord stored = Stored();
    EXPECT_EQ(stored.dm.dmPaperSize, 300);
    EXPECT_EQ(stored.dm.dmPaperWidth, 1000);
    EXPECT_EQ(stored.dm.dmPaperLength, 1500);
    EXPECT_EQ(std::u16string(stored.dm.dmFormName), u"Card");
    // The renderer's paper check finds the form by its code.
    render::SettingsRecord check = stored;
    // With the size cleared and only DM_PAPERSIZE set, the code 300 is all that is left to go by.
    // The check can restore 1000 by 1500 only by finding the saved form.
    check.dm.dmPaperWidth = check.dm.dmPaperLength = 0;
    check.dm.dmFields = DM_PAPERSIZE;
    EXPECT_EQ(render::ValidatePaperSize(host_.Printer(), &check), 0);
    EXPECT_EQ(check.dm.dmPaperWidth, 1000);
    EXPECT_EQ(check.dm.dmPaperLength, 1500);

    // A page printed with the committed record has the paper's size.
    HDC dc = CreateDCW(nullptr, kQueue, nullptr, &stored.dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{20, u"custom paper", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // EndDoc may return while the spooler is still working, so the output file is read only after
    // it has gone idle.
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(20000));
    std::ifstream in(root_.c() / "job.prn", std::ios::binary);
    const std::vector<std::uint8_t> stream((std::istreambuf_iterator<char>(in)), {});
    const mfpsim::print::JobReport job = mfpsim::print::CheckJob(stream);
    ASSERT_TRUE(job.complete) << mfpsim::print::Describe(job);
    ASSERT_EQ(job.pages.size(), 1u);
    // 100 / 25.4 * 600 is 2362.2 and 150 / 25.4 * 600 is 3543.3; both are cut to whole dots.
    EXPECT_EQ(job.pages[0].paperWidthDots, 2362);   // 100 mm at 600 dpi
    EXPECT_EQ(job.pages[0].paperLengthDots, 3543);  // 150 mm
}

// What an owner-drawn control shows where a bitmap was drawn: the mask ANDed
// with white, then the image XORed over it.
void ExpectMasked(const QImage& shown, HMODULE module, UINT mask, UINT image) {
    // A white mask pixel with a black image pixel leaves the white background, and a black mask
    // pixel lets the image colour through: (0xFFFFFF & 0) ^ colour is colour. The alpha byte is
    // dropped on both sides.
    const QImage m = plat::forms::LoadBitmapImage(module, mask);
    const QImage i = plat::forms::LoadBitmapImage(module, image);
    // An ASSERT in this helper leaves only the helper. The failure is recorded, but the calling
    // test goes on with its next row.
    ASSERT_FALSE(m.isNull());
    // Only the area of the mask, from the control's top left corner, is compared; the rest of the
    // control is not looked at.
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFFu, ((0xFFFFFFu & m.pixel(x, y)) ^ (0xFFFFFFu & i.pixel(x, y))))
                << mask << " at " << x << "," << y;
}

TEST_F(SheetTest, TheCollationPictureInItsFourStates) {
    auto sheet = Open();
    DialogCore& layout = *sheet->Page(0);
    HMODULE companion = LoadLibraryA(DriverFile("libDV47K2RC.so").c_str());
    ASSERT_NE(companion, nullptr);
    struct Row {
        bool collate, reverse;
        UINT mask, image;
    };
    // The mask depends on collation alone, 4003 with it and 4004 without, while each of the four
    // states has an image of its own.
    const Row rows[] = {{true, true, 4003, 4001}, {true, false, 4003, 4010}, {false, true, 4004, 4002}, {false, false, 4004, 4005}};
    for (const Row& row : rows) {
        // A click toggles the box, so it is made only when the state differs. The rows therefore
        // hold whatever the boxes start with; going from the first row to the second clicks only
        // the reverse box.
        if (layout.Checked(ui::kCollate) != row.collate) layout.Click(ui::kCollate);
        if (layout.Checked(ui::kReverse) != row.reverse) layout.Click(ui::kReverse);
        ExpectMasked(layout.Rendering(ui::kCollationPicture), companion, row.mask, row.image);
    }
    sheet->PressCancel();
    sheet->ReleasePages();
    FreeLibrary(companion);
}

TEST_F(SheetTest, ThePagePictureFollowsOrientationAndScale) {
    auto sheet = Open();
    DialogCore& layout = *sheet->Page(0);
    auto expectPicture = [](const QImage& shown, const QImage& picture, int scale) {
        // The picture is expected centred in the control, and all comparisons are made relative to
        // this corner.
        const int x0 = (shown.width() - picture.width()) / 2, y0 = (shown.height() - picture.height()) / 2;
        // At 200 the top left half in each direction is doubled. At 100 the part is the whole
        // picture and the scaling changes nothing, so the same branch checks the unscaled case.
        if (scale >= 100) {
            // The top-left 100/scale part stretched over the picture's rectangle.
            const QImage part = picture.copy(0, 0, picture.width() * 100 / scale, picture.height() * 100 / scale)
                                    .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    ASSERT_EQ(shown.pixel(x0 + x, y0 + y) & 0xFFFFFFu, part.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
        } else {
            // Shrunk into the top-left corner: drawn there, white beside and below it.
            const int w = picture.width() * scale / 100, h = picture.height() * scale / 100;
            // How the shrinking picks its pixels is not prescribed. It is enough that more than a
            // tenth of the small rectangle is not white, which an empty control would fail.
            int drawn = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const bool white = (shown.pixel(x0 + x, y0 + y) & 0xFFFFFFu) == 0xFFFFFFu;
                    if (x >= w || y >= h) ASSERT_TRUE(white) << x << "," << y;
                    else drawn += white ? 0 : 1;
                }
            EXPECT_GT(drawn, w * h / 10);
        }
    };
    // The library's own pictures.
    HMODULE library = LoadLibraryA(DriverFile("libdv47k2ui.so").c_str());
    ASSERT_NE(library, nullptr);
    // Landscape comes before portrait, so each picture is reached by a change of the setting.
    layout.Click(ui::kLandscape);
    expectPicture(layout.Rendering(ui::kLayoutPicture), plat::forms::LoadBitmapImage(library, 515), 100);
    layout.Click(ui::kPortrait);
    expectPicture(layout.Rendering(ui::kLayoutPicture), plat::forms::LoadBitmapImage(library, 701), 100);
    // The pages share one set of settings: the portrait chosen on page 0 is why this page is
    // expected to show picture 701 as well.
    DialogCore& options = *sheet->Page(2);
    options.Type(ui::kScaleEdit, u"200");
    expectPicture(options.Rendering(ui::kOptionsPicture), plat::forms::LoadBitmapImage(library, 701), 200);
    options.Type(ui::kScaleEdit, u"50");
    expectPicture(options.Rendering(ui::kOptionsPicture), plat::forms::LoadBitmapImage(library, 701), 50);
    sheet->PressCancel();
    sheet->ReleasePages();
    FreeLibrary(library);
}

TEST_F(SheetTest, EveryPageIsGrabbedAndEveryCharacterIsInTheFont) {
    auto sheet = Open();
    sheet->show();
    // In page order; each number is the template id of the page at that index.
    const char* names[] = {"page_500.png", "page_512.png", "page_506.png", "page_513.png"};
    ASSERT_EQ(sheet->PageCount(), static_cast<int>(std::size(names)));
    for (int i = 0; i < sheet->PageCount(); ++i) {
        ASSERT_TRUE(sheet->SelectPage(i));
        DialogCore& page = *sheet->Page(i);
        // A QRawFont is one physical font without fallback, so a character that Qt would quietly
        // borrow from another font is reported as absent.
        const QRawFont raw = QRawFont::fromFont(page.font());
        ASSERT_TRUE(raw.isValid());
        const plat::res::DialogTemplate* t = page.Template();
        std::u16string texts = t->caption;
        // Controls with id -1 cannot be addressed, so only their template text is taken. The
        // others also give their current text and list entries, which the library may have filled
        // in at run time.
        for (size_t k = 0; k < t->count; ++k) {
            const int id = t->controls[k].id;
            if (t->controls[k].text != nullptr) texts += t->controls[k].text;
            if (id != -1) {
                texts += page.Text(id);
                for (int n = 0; n < page.Count(id); ++n) texts += page.ItemText(id, n);
            }
        }
        for (char16_t ch : texts) {
            // A line break has no glyph to check, and the ampersand marks the shortcut letter in a
            // dialog text.
            if (ch == u'\n' || ch == u'&') continue;
            EXPECT_TRUE(raw.supportsCharacter(QChar(ch))) << t->id << " U+" << std::hex << int(ch);
        }
        EXPECT_TRUE(sheet->grab().save(QString::fromStdString((ShotDir() / names[i]).string())));
    }
    sheet->PressCancel();
    sheet->ReleasePages();
    // The Device page never appears beside the document pages, so it needs a sheet of its own,
    // opened after the first one's pages are released.
    auto device = Open(kSheetDeviceOnly);
    device->show();
    EXPECT_TRUE(device->grab().save(QString::fromStdString((ShotDir() / "page_511.png").string())));
    device->PressCancel();
}

// The watermark page with the real library: an entry added in dialog 505,
// the preview's text pixels in the density's grey inside the picture, the
// other pages' pictures showing it, the overlay file dialog, and the record
// the queue keeps.
TEST_F(SheetTest, AWatermarkAddedInTheDialogIsPreviewedEverywhereAndCommitted) {
    plat::forms::test::ScriptedModals modals;
    plat::forms::test::ScriptedFileDialogs files;
    // Lives outside the script because the dialog is gone by the time its rendering is checked.
    QImage preview;
    modals.Script("#32770", [&](plat::forms::Form& form) {
        DialogCore* d = plat::forms::ModalDialogCore(form);
        EXPECT_EQ(d->Template()->id, 505u);
        d->Type(ui::kMarkTextEdit, u"COPY");
        d->Choose(ui::kMarkDensityCombo, 4);  // "Darkest": 100, black
        d->Type(ui::kMarkNameEdit, u"Copy");
        // Taken before the OK click, while the dialog and its preview still exist.
        preview = d->Rendering(ui::kMarkPreview);
        form.grab().save(QString::fromStdString((ShotDir() / "dialog_505.png").string()));
        d->Click(ui::kWatermarkOk);
        return 1;
    });
    auto sheet = Open();
    ASSERT_TRUE(sheet->SelectPage(3));
    DialogCore& page = *sheet->Page(3);
    EXPECT_EQ(page.Count(ui::kWatermarkListBox), 1);
    page.Click(ui::kAddWatermark);
    ASSERT_EQ(modals.Calls().size(), 1u);
    EXPECT_EQ(page.Count(ui::kWatermarkListBox), 2);
    // The new entry is not only appended but also selected, which makes it the watermark that the
    // pages show and OK stores.
    EXPECT_EQ(page.ItemText(ui::kWatermarkListBox, page.Selected(ui::kWatermarkListBox)), u"Copy");

    // Where the control differs from the page picture, it shows the text:
    // black (density 100), and only inside the picture one pixel in.
    HMODULE library = LoadLibraryA(DriverFile("libdv47k2ui.so").c_str());
    ASSERT_NE(library, nullptr);
    const QImage picture = plat::forms::LoadBitmapImage(library, 701).convertToFormat(QImage::Format_RGB32);
    FreeLibrary(library);
    ASSERT_FALSE(picture.isNull());
    // Builds the expected control from the picture centred on white and examines each pixel that
    // differs. With x0 at 10 and a picture 100 wide, text may lie from x 11 to 108, so the
    // picture's outermost pixels stay untouched.
    auto checkText = [&picture](const QImage& shown) {
        const int x0 = (shown.width() - picture.width()) / 2, y0 = (shown.height() - picture.height()) / 2;
        int text = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const bool inside = x >= x0 && x < x0 + picture.width() && y >= y0 && y < y0 + picture.height();
                const QRgb want = inside ? picture.pixel(x - x0, y - y0) & 0xFFFFFFu : 0xFFFFFFu;
                const QRgb got = shown.pixel(x, y) & 0xFFFFFFu;
                if (got == want) continue;
                ++text;
                ASSERT_EQ(got, 0u) << x << "," << y;
                ASSERT_TRUE(x > x0 && x < x0 + picture.width() - 1 && y > y0 && y < y0 + picture.height() - 1)
                    << x << "," << y;
            }
        // Without a lower bound a control that shows no text at all would pass, as it would have
        // no differing pixels.
        EXPECT_GT(text, 20);
    };
    ASSERT_FALSE(preview.isNull());
    checkText(preview);
    checkText(page.Rendering(ui::kWatermarkPicture));
    // The other document pages show the entry too.
    ASSERT_TRUE(sheet->SelectPage(0));
    checkText(sheet->Page(0)->Rendering(ui::kLayoutPicture));
    ASSERT_TRUE(sheet->SelectPage(1));
    checkText(sheet->Page(1)->Rendering(ui::kPaperPicture));

    // The overlay file dialog: cancelled, then a picture chosen.
    const auto overlay = root_.c() / "windows" / "system32" / "logo.bmp";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the dialog is opened.
    std::ofstream(overlay, std::ios::binary) << "BM";
    ASSERT_TRUE(sheet->SelectPage(3));
    // No answer has been given yet, so this dialog counts as cancelled and the list keeps its
    // single entry. Calls still records it, which makes two calls after the second click.
    page.Click(ui::kSelectOverlay);
    EXPECT_EQ(page.Count(ui::kOverlayCombo), 1);
    files.Answer("C:\\WINDOWS\\system32\\logo.bmp");
    page.Click(ui::kSelectOverlay);
    ASSERT_EQ(files.Calls().size(), 2u);
    EXPECT_EQ(files.Calls()[1].filter, "BMP File|*.BMP");
    EXPECT_EQ(page.Count(ui::kOverlayCombo), 2);
    page.Click(ui::kFirstPageOnly);
    sheet->show();
    EXPECT_TRUE(sheet->grab().save(QString::fromStdString((ShotDir() / "page_513_copy.png").string())));
    ASSERT_TRUE(sheet->PressOk());
    sheet->ReleasePages();
    const render::SettingsRecord stored = Stored();
    EXPECT_EQ(std::u16string(stored.priv.Watermark.Name), u"Copy");
    EXPECT_EQ(std::u16string(stored.priv.Watermark.Text), u"COPY");
    EXPECT_EQ(stored.priv.Watermark.Density, 100);
    // Choosing an overlay file does not change the kind of mark: the record keeps the watermark
    // and the overlay path side by side.
    EXPECT_EQ(stored.priv.MarkKind, 0);
    // The value that the first page only box, clicked above, leaves in the record.
    EXPECT_EQ(stored.priv.MarkPages, 2);
    EXPECT_EQ(std::u16string(stored.priv.OverlayPath), u"C:\\WINDOWS\\system32\\logo.bmp");
}

}  // namespace
