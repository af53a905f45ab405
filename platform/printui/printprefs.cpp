// printprefs: opens the settings pages of a queue the way the printing
// system's printer folder does, and prints what the pages committed.
//   printprefs <queue>            the document pages
//   printprefs <queue> --device   the Device page alone
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/application.h"
#include "sheet_host.h"
#include "win/codepage.h"
#include "win/gdi.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: printprefs <queue> [--device]\n");
        return 2;
    }
    const bool device = argc > 2 && std::strcmp(argv[2], "--device") == 0;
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
        sheet.Run();
        sheet.ReleasePages();
        commits = host.Commits();
    }
    const auto* dm = reinterpret_cast<const DEVMODEW*>(host.Settings().data());
    std::printf("commits %d\norientation %d\npaper %d (%d x %d, \"%s\")\ncopies %d\nquality %d\nduplex %d\n",
                commits, dm->dmOrientation, dm->dmPaperSize, dm->dmPaperWidth, dm->dmPaperLength,
                plat::WideToAnsi(dm->dmFormName).c_str(), dm->dmCopies, dm->dmPrintQuality, dm->dmDuplex);
    if (!host.Error().empty()) std::fprintf(stderr, "printprefs: %s\n", host.Error().c_str());
    return host.Error().empty() ? 0 : 1;
}
