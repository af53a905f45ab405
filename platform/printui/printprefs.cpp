// printprefs: opens the settings pages of a queue the way the printing
// system's printer folder does, and prints what the pages committed.
//   printprefs <queue>            the document pages
//   printprefs <queue> --device   the Device page alone
//   printprefs <queue> --demo <folder>
//       offscreen as a person would: landscape, 2 in 1 and a custom paper
//       "Card 100x150" (100 x 150 mm) saved in the custom paper dialog, OK;
//       prints the committed fields, prints a page with them and saves a
//       screenshot of every page and of the dialog into <folder>.
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "win/gdi_dc.h"
#include "win/spooler.h"
#include "sheet_host.h"
#include "win/codepage.h"
#include "win/gdi.h"

namespace {

// Control ids of the pages the demonstration drives.
constexpr int kLandscape = 105, kCustomButton = 102, kPagesCombo = 243;
constexpr int kNameCombo = 260, kWidthEdit = 152, kLengthEdit = 153, kSaveButton = 261, kCloseButton = 1;

void Save(QWidget& widget, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    if (widget.grab().save(QString::fromStdString(path))) std::printf("screenshot %s\n", path.c_str());
}

void Demonstrate(plat::forms::PropertySheet& sheet, const std::string& folder) {
    plat::forms::test::ScriptedModals modals;
    modals.Script("#32770", [&](plat::forms::Form& form) {
        plat::forms::DialogCore* d = plat::forms::ModalDialogCore(form);
        d->Type(kNameCombo, u"Card 100x150");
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
    if (sheet.SelectPage(1)) {
        sheet.Page(1)->Click(kCustomButton);
        Save(sheet, folder, "page_512.png");
    }
    if (sheet.SelectPage(2)) {
        sheet.Page(2)->Choose(kPagesCombo, 1);
        Save(sheet, folder, "page_506.png");
    }
    if (!sheet.PressOk()) std::fprintf(stderr, "printprefs: a page refused the settings\n");
}

// One page of text on the queue with the committed settings.
bool PrintPage(const std::u16string& queue, const DEVMODEW* settings) {
    HDC dc = CreateDCW(nullptr, queue.c_str(), nullptr, settings);
    if (dc == nullptr) return false;
    DOCINFOW doc{20, u"printprefs", nullptr, nullptr, 0};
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
    const bool demo = argc > 3 && std::strcmp(argv[2], "--demo") == 0;
    const std::string folder = demo ? argv[3] : "";
    plat::forms::Application app(argc, argv);
    plat::printui::QueueSheetHost host;
    if (!host.Open(plat::AnsiToWide(argv[1]))) {
        std::fprintf(stderr, "printprefs: %s\n", host.Error().c_str());
        return 1;
    }
    int commits = 0;
    {
        plat::forms::PropertySheet sheet(QString::fromLocal8Bit(argv[1]) + QStringLiteral(" Properties"));
        const LONG added = host.AddPages(sheet, device ? kSheetDeviceOnly : 0);
        if (added != 1) {
            std::fprintf(stderr, "printprefs: the pages were not added (%ld) %s\n", static_cast<long>(added),
                         host.Error().c_str());
            sheet.ReleasePages();
            return 1;
        }
        if (demo) Demonstrate(sheet, folder);
        else sheet.Run();
        sheet.ReleasePages();
        commits = host.Commits();
    }
    if (demo) {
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
        const auto* priv = host.Settings().data() + 220;
        LONG perSheet = 0;
        std::memcpy(&perSheet, priv + 760, sizeof perSheet);
        std::printf("pages per sheet %ld\n", static_cast<long>(perSheet));
        if (!PrintPage(plat::AnsiToWide(argv[1]), dm)) {
            std::fprintf(stderr, "printprefs: the page did not print\n");
            return 1;
        }
        std::printf("printed one page on %s\n", argv[1]);
    }
    if (!host.Error().empty()) std::fprintf(stderr, "printprefs: %s\n", host.Error().c_str());
    return host.Error().empty() ? 0 : 1;
}
