// printprefs: opens the settings pages of a queue the way the printing
// system's printer folder does, and prints what the pages committed.
//   printprefs <queue>            the document pages
//   printprefs <queue> --device   the Device page alone
//   printprefs <queue> --demo <folder> [<overlay>]
//       offscreen as a person would: landscape, 2 in 1 and a custom paper
//       "Card 100x150" (100 x 150 mm) saved in the custom paper dialog, a
//       watermark "COPY" added in the watermark dialog and the BMP file
//       <overlay> (a Windows path) added to the overlay list, OK; prints the
//       committed fields, the watermark list file and the record's mark
//       fields, prints a page with them and saves a screenshot of every page
//       and of the dialogs into <folder>.
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/gdi_dc.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"
#include "sheet_host.h"
#include "win/codepage.h"
#include "win/gdi.h"

namespace {

// Control ids of the pages the demonstration drives.
constexpr int kLandscape = 105, kCustomButton = 102, kPagesCombo = 243;
// kCloseButton and kOkButton are both 1, which works because they are used in different dialogs.
constexpr int kNameCombo = 260, kWidthEdit = 152, kLengthEdit = 153, kSaveButton = 261, kCloseButton = 1;
constexpr int kAddWatermark = 176, kSelectOverlay = 556, kMarkNameEdit = 206, kMarkTextEdit = 184, kOkButton = 1;

// A screenshot that cannot be saved does not stop the run; its line is just missing from the
// output. The folder must already exist, since saving does not create it.
void Save(QWidget& widget, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    if (widget.grab().save(QString::fromStdString(path))) std::printf("screenshot %s\n", path.c_str());
}

// Works through the pages in order and ends with OK. The script for the dialogs is set before the
// first click, because the clicks on kCustomButton and kAddWatermark open modal dialogs that it
// has to answer while the click is still being handled.
void Demonstrate(plat::forms::PropertySheet& sheet, const std::string& folder, const std::string& overlay) {
    plat::forms::test::ScriptedModals modals;
    plat::forms::test::ScriptedFileDialogs files;
    // One script serves both dialogs because they share the standard dialog class. The template id
    // tells them apart: 505 is the watermark dialog, and any other is handled as the custom paper
    // dialog.
    modals.Script("#32770", [&](plat::forms::Form& form) {
        plat::forms::DialogCore* d = plat::forms::ModalDialogCore(form);
        if (d->Template()->id == 505) {
            d->Type(kMarkTextEdit, u"COPY");
            d->Type(kMarkNameEdit, u"Copy");
            // The picture is taken before OK, while the dialog is still open with both texts
            // filled in.
            Save(form, folder, "dialog_505.png");
            d->Click(kOkButton);
            return 1;
        }
        d->Type(kNameCombo, u"Card 100x150");
        // Lengths are typed in tenths of a millimetre: 1000 by 1500 is the card of 100 x 150 mm.
        d->Type(kWidthEdit, u"1000");
        d->Type(kLengthEdit, u"1500");
        d->Click(kSaveButton);
        Save(form, folder, "dialog_503.png");
        d->Click(kCloseButton);
        return 0;
    });
    sheet.show();
    sheet.Page(0)->Click(kLandscape);
    Save(sheet, folder, "page_500.png");
    // A page that cannot be selected is skipped together with its screenshot, and the run goes on
    // with the next one.
    if (sheet.SelectPage(1)) {
        sheet.Page(1)->Click(kCustomButton);
        Save(sheet, folder, "page_512.png");
    }
    if (sheet.SelectPage(2)) {
        sheet.Page(2)->Choose(kPagesCombo, 1);
        Save(sheet, folder, "page_506.png");
    }
    if (sheet.SelectPage(3)) {
        sheet.Page(3)->Click(kAddWatermark);
        if (!overlay.empty()) {
            // The answer has to be in place before the click, which opens the file dialog that
            // uses it.
            files.Answer(overlay);
            sheet.Page(3)->Click(kSelectOverlay);
        }
        Save(sheet, folder, "page_513.png");
    }
    // A refusal is reported but not passed back, so main goes on to print the settings as they
    // then stand.
    if (!sheet.PressOk()) std::fprintf(stderr, "printprefs: a page refused the settings\n");
}

std::string ListValue(const std::u16string& file, const std::u16string& section, const char16_t* key) {
    // Holds 599 characters and the terminator; a longer value is cut, and a missing key gives an
    // empty string.
    WCHAR buffer[600] = {};
    GetPrivateProfileStringW(section.c_str(), key, u"", buffer, 600, file.c_str());
    return plat::WideToAnsi(buffer);
}

// The watermark list file as the pages left it, section by section.
void PrintWatermarkList() {
    WCHAR folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    const std::u16string file = std::u16string(folder) + u"\\xyzwm.ini";
    std::printf("%s:\n", plat::WideToAnsi(file).c_str());
    // The default of 0 makes a missing file or key print as an empty list.
    const int marks = static_cast<int>(GetPrivateProfileIntW(u"Watermarks", u"NumberOfItems", 0, file.c_str()));
    std::printf("  [Watermarks] NumberOfItems=%d\n", marks);
    // Watermark sections are numbered from 0. The limit keeps a wrong count from flooding the
    // output: with NumberOfItems=25, Item0 to Item19 are printed.
    for (int n = 0; n < marks && n < 20; ++n) {
        const std::string number = std::to_string(n);
        const std::u16string section = u"Item" + plat::AnsiToWide(number);
        std::printf("  [Item%s] Name=%s Watermark=%s\n", number.c_str(), ListValue(file, section, u"Name").c_str(),
                    ListValue(file, section, u"Watermark").c_str());
    }
    const int overlays = static_cast<int>(GetPrivateProfileIntW(u"OverlayFiles", u"NumberOfItems", 0, file.c_str()));
    std::printf("  [OverlayFiles] NumberOfItems=%d\n", overlays);
    // Overlay sections are read from number 1, with the count as the excluded end: NumberOfItems=3
    // prints OverlayItem1 and OverlayItem2. At most nine are shown.
    for (int n = 1; n < overlays && n < 10; ++n) {
        const std::string number = std::to_string(n);
        const std::u16string section = u"OverlayItem" + plat::AnsiToWide(number);
        std::printf("  [OverlayItem%s] Name=%s FullPathName=%s\n", number.c_str(),
                    ListValue(file, section, u"Name").c_str(), ListValue(file, section, u"FullPathName").c_str());
    }
}

// The record's mark fields (offsets of the private part).
void PrintMarkFields(const BYTE* priv) {
    auto i32 = [&](size_t at) {
        LONG v = 0;
        // Copying the bytes avoids reading a number through a pointer that may not be aligned for
        // it.
        std::memcpy(&v, priv + at, sizeof v);
        return static_cast<long>(v);
    };
    auto u16 = [&](size_t at) {
        WORD v = 0;
        std::memcpy(&v, priv + at, sizeof v);
        return static_cast<unsigned>(v);
    };
    // units is the field's capacity in 16-bit units, so a text that fills its field without a
    // terminating zero still ends at the field's edge.
    auto text = [&](size_t at, size_t units) {
        std::u16string t;
        for (size_t k = 0; k < units; ++k) {
            const auto ch = static_cast<char16_t>(u16(at + 2 * k));
            if (ch == 0) break;
            t += ch;
        }
        return plat::WideToAnsi(t);
    };
    // The offsets fit together without gaps. Within the mark, the name takes 32 units or 64 bytes,
    // density follows at 64, the face runs from 66 for 68 bytes to 134, then come size, style and
    // angle, and the text runs from 140 for 64 bytes to 204. As the mark starts at 28, it ends at
    // 232, where the overlay path begins.
    constexpr size_t kMarkPages = 20, kMarkKind = 24, kMark = 28, kOverlayPath = 232;
    std::printf("mark pages %ld\nmark kind %ld\n", i32(kMarkPages), i32(kMarkKind));
    std::printf("watermark \"%s\" text \"%s\" face \"%s\" density %u size %u style %u angle %u\n",
                text(kMark, 32).c_str(), text(kMark + 140, 32).c_str(), text(kMark + 66, 34).c_str(), u16(kMark + 64),
                u16(kMark + 134), u16(kMark + 136), u16(kMark + 138));
    std::printf("overlay path \"%s\"\n", text(kOverlayPath, 264).c_str());
}

// One page of text on the queue with the committed settings.
bool PrintPage(const std::u16string& queue, const DEVMODEW* settings) {
    // The committed record is handed over here, so the page is printed with those settings rather
    // than the queue's defaults.
    HDC dc = CreateDCW(nullptr, queue.c_str(), nullptr, settings);
    if (dc == nullptr) return false;
    DOCINFOW doc{20, u"printprefs", nullptr, nullptr, 0};
    // Each step runs only if the ones before it succeeded, while the device context is deleted in
    // either case.
    bool ok = StartDocW(dc, &doc) > 0 && StartPage(dc) > 0;
    const std::u16string text = u"Printed with the settings the pages committed.";
    if (ok) ok = ExtTextOutW(dc, 200, 200, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr) != FALSE;
    if (ok) ok = EndPage(dc) > 0 && EndDoc(dc) > 0;
    DeleteDC(dc);
    // The job has reached the printer once the spooler is idle.
    return ok && plat::test::WaitForIdleSpooler(30000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: printprefs <queue> [--device]\n");
        return 2;
    }
    const bool device = argc > 2 && std::strcmp(argv[2], "--device") == 0;
    // Without a folder, --demo is not recognised, and the document pages open for the user as if
    // no option had been given.
    const bool demo = argc > 3 && std::strcmp(argv[2], "--demo") == 0;
    const std::string folder = demo ? argv[3] : "";
    const std::string overlay = demo && argc > 4 ? argv[4] : "";
    // Must exist before the first sheet, since Qt widgets cannot be created without an application
    // object.
    plat::forms::Application app(argc, argv);
    plat::printui::QueueSheetHost host;
    if (!host.Open(plat::AnsiToWide(argv[1]))) {
        std::fprintf(stderr, "printprefs: %s\n", host.Error().c_str());
        return 1;
    }
    int commits = 0;
    {
        // The block ends the sheet's life before the settings are printed and before the
        // demonstration opens its second sheet.
        plat::forms::PropertySheet sheet(QString::fromLocal8Bit(argv[1]) + QStringLiteral(" Properties"));
        const LONG added = host.AddPages(sheet, device ? kSheetDeviceOnly : 0);
        if (added != 1) {
            std::fprintf(stderr, "printprefs: the pages were not added (%ld) %s\n", static_cast<long>(added),
                         host.Error().c_str());
            // The pages are released on this path too, before the sheet is destroyed.
            sheet.ReleasePages();
            return 1;
        }
        if (demo) Demonstrate(sheet, folder, overlay);
        else sheet.Run();
        sheet.ReleasePages();
        // Read before the second sheet exists, so the number printed belongs to this sheet alone.
        commits = host.Commits();
    }
    if (demo) {
        // The second sheet serves only the picture of the Device page and is cancelled, not
        // confirmed. If its page cannot be added, just the screenshot is left out.
        plat::forms::PropertySheet sheet(QString::fromLocal8Bit(argv[1]) + QStringLiteral(" Properties"));
        if (host.AddPages(sheet, kSheetDeviceOnly) == 1) {
            sheet.show();
            Save(sheet, folder, "page_511.png");
        }
        sheet.PressCancel();
        sheet.ReleasePages();
    }
    const auto* dm = reinterpret_cast<const DEVMODEW*>(host.Settings().data());
    std::printf("commits %d\norientation %d\npaper %d (%d x %d, \"%s\")\ncopies %d\nquality %d\nduplex %d\n",
                commits, dm->dmOrientation, dm->dmPaperSize, dm->dmPaperWidth, dm->dmPaperLength,
                plat::WideToAnsi(dm->dmFormName).c_str(), dm->dmCopies, dm->dmPrintQuality, dm->dmDuplex);
    if (demo) {
        // The private part starts right after the 220 bytes of the public DEVMODEW.
        const auto* priv = host.Settings().data() + 220;
        LONG perSheet = 0;
        // This field follows the overlay path, which starts at 232 and takes 264 units of 2 bytes:
        // 232 + 528 = 760.
        std::memcpy(&perSheet, priv + 760, sizeof perSheet);
        std::printf("pages per sheet %ld\n", static_cast<long>(perSheet));
        PrintMarkFields(priv);
        PrintWatermarkList();
        if (!PrintPage(plat::AnsiToWide(argv[1]), dm)) {
            std::fprintf(stderr, "printprefs: the page did not print\n");
            return 1;
        }
        std::printf("printed one page on %s\n", argv[1]);
    }
    // An error kept by the host turns the exit status into 1 even though the fields above were
    // printed.
    if (!host.Error().empty()) std::fprintf(stderr, "printprefs: %s\n", host.Error().c_str());
    return host.Error().empty() ? 0 : 1;
}
