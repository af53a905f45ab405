// The host flags from the process's active window: its class name, or its
// parent's when its own names no host; a drawing host refuses the driver's
// brushes, a spreadsheet host takes the last record's sizes.
#include <gtest/gtest.h>

#include "hooks_brush.h"
#include "page_geometry.h"
#include "render_job_fixture.h"
#include "win/window.h"

namespace {

class HostWindowTest : public rendertest::JobFixture {};

TEST_F(HostWindowTest, TheActiveWindowOrItsParentNamesTheHost) {
    struct Case {
        const char* active;
        const char* parent;  // null: none
        int flags;
    };
    const Case cases[] = {
        {"Notepad", nullptr, 0},          {"XLMAIN", nullptr, 4},          {"illustrator 10", nullptr, 1},
        {"Child", "VWClass500", 3},       {"Child", "PhotoShop", 2},       {"XLMAIN7", "Notepad", 0},
        {"PhotoShop", "XLMAIN", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        plat::WindowHost active(c.active, "document", {});
        ASSERT_TRUE(active.Valid());
        std::unique_ptr<plat::WindowHost> parent;
        if (c.parent != nullptr) {
            parent = std::make_unique<plat::WindowHost>(c.parent, "frame", plat::WindowCallbacks{});
            active.SetParent(parent->Handle());
        }
        active.Activate();
        EXPECT_EQ(GetActiveWindow(), active.Handle());
        char name[50] = {};
        EXPECT_EQ(GetClassNameA(active.Handle(), name, sizeof name), static_cast<int>(std::strlen(c.active)));
        EXPECT_STREQ(name, c.active);
        EXPECT_EQ(render::HostFlagsOfActiveWindow(), c.flags);
    }
    // The window went with its host: no active window, no host.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(render::HostFlagsOfActiveWindow(), 0);
}

TEST_F(HostWindowTest, ADrawingHostRefusesTheDriversBrushesAndASpreadsheetTakesTheLastSizes) {
    render::SetWindows2000(false);
    {
        plat::WindowHost host("Illustrator", "art", {});
        host.Activate();
        auto& r = Build(Settings());
        EXPECT_EQ(render::LastHostFlags(), 1);
        EXPECT_NE(r.flags & render::kFlagBrushRefused, 0u);
        EndRecord();
    }
    // Under a spreadsheet host a letter record's surface takes the sizes of
    // the A4 record built after it.
    plat::WindowHost sheet("XLMAIN", "book", {});
    sheet.Activate();
    auto& letter = Build(Settings([](render::SettingsRecord& s) { s.dm.dmPaperSize = DMPAPER_LETTER; }), false);
    EXPECT_EQ(render::LastHostFlags(), 4);
    EXPECT_EQ(letter.flags & render::kFlagBrushRefused, 0u);
    render::SettingsRecord a4 = Settings([](render::SettingsRecord& s) { s.dm.dmPaperSize = DMPAPER_A4; });
    GDIINFO gdi{};
    DEVINFO dev{};
    DHPDEV other = render::EnablePDEV(&a4.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, a4.dm.dmDeviceName, printer_);
    ASSERT_NE(other, nullptr);
    const LONG a4Width = render::RecordOf(other)->geometry.printableWidth;
    ASSERT_NE(letter.geometry.printableWidth, a4Width);
    ASSERT_NE(render::EnableSurface(record_), nullptr);
    EXPECT_EQ(letter.geometry.printableWidth, a4Width);
    render::DisablePDEV(other);
}

}  // namespace
