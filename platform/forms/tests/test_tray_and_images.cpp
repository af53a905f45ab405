// The tray icon's hint, click, menu and icon cycling, and image lists.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <fstream>

#include "forms/image_list.h"
#include "forms/tray_icon.h"
#include "forms_test_app.h"
#include "temp_root.h"
#include "win/codepage.h"

namespace {

using namespace plat::forms;

// A QPixmap needs a running GUI application, so this is called only inside tests whose fixture has
// already started one.
QPixmap Solid(int w, int h, Qt::GlobalColor colour) {
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

class Tray : public ::testing::Test {
protected:
    void SetUp() override { formstest::App(); }
    mfptest::TempRoot root;
};

TEST_F(Tray, HintClickAndMenuWorkWithoutANotificationArea) {
    TrayIcon tray;
    tray.SetIcon(QIcon(Solid(16, 16, Qt::red)));
    // The hint is held as bytes of the system code page, and the getter must give back the same
    // bytes.
    std::string hint = plat::Utf8ToAnsi("掃瞄裝置離線");
    tray.SetHint(hint);
    tray.SetVisible(true);
    EXPECT_EQ(tray.Hint(), hint);
    EXPECT_TRUE(tray.Visible());
    int clicks = 0;
    tray.SetClickHandler([&] { ++clicks; });
    tray.Click();
    EXPECT_EQ(clicks, 1);
    QMenu menu;
    int exits = 0;
    QAction* show = menu.addAction("Show");
    menu.setDefaultAction(show);
    menu.addSeparator();
    QObject::connect(menu.addAction("Exit"), &QAction::triggered, [&] { ++exits; });
    tray.SetMenu(&menu);
    ASSERT_EQ(tray.Menu(), &menu);
    // Exit was added last, after Show and the separator, so back() finds it; the trigger runs its
    // handler before returning.
    tray.Menu()->actions().back()->trigger();
    EXPECT_EQ(exits, 1);
    tray.Refresh();  // sending again changes nothing we keep
    EXPECT_EQ(tray.Hint(), hint);
}

TEST_F(Tray, CyclingStepsThroughTheIconListAndStopsWhenSwitchedOff) {
    ImageList icons;
    for (auto c : {Qt::red, Qt::green, Qt::blue}) icons.Add(Solid(16, 16, c));
    TrayIcon tray;
    EXPECT_EQ(tray.CycleIndex(), -1);
    tray.SetIconList(&icons);
    EXPECT_EQ(tray.CycleIndex(), 0);
    // Steps wrap round the list.
    std::vector<int> seen;
    // From index 0 the four steps give 1, 2, 0 and 1, which covers one wrap from the last of the
    // three icons.
    for (int i = 0; i < 4; ++i) {
        tray.Step();
        seen.push_back(tray.CycleIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    // The cycle interval's timer steps on its own while cycling is on.
    tray.SetCycleInterval(10);
    tray.SetCycling(true);
    int start = tray.CycleIndex();
    ASSERT_TRUE(formstest::RunUntil([&] { return tray.CycleIndex() != start; }));
    tray.SetCycling(false);
    int stopped = tray.CycleIndex();
    // The condition never holds, so events are processed until the limit of 60 runs out and a
    // timer still running would have moved the index.
    formstest::RunUntil([] { return false; }, 60);
    EXPECT_EQ(tray.CycleIndex(), stopped);
    // An empty list never steps.
    ImageList none;
    // Taking an empty list drops the index to -1, as before any list was set, and a step leaves it
    // there.
    tray.SetIconList(&none);
    tray.Step();
    EXPECT_EQ(tray.CycleIndex(), -1);
}

TEST_F(Tray, ImageListScalesToItsSizeAndRefusesWhatItCannotRead) {
    ImageList list(QSize(32, 32));
    EXPECT_EQ(list.Add(Solid(16, 8, Qt::red)), 0);
    // The picture went in at 16 by 8, yet comes out at the list's own square size.
    EXPECT_EQ(list.Pixmap(0).size(), QSize(32, 32));
    EXPECT_TRUE(list.Pixmap(1).isNull());
    EXPECT_TRUE(list.Icon(-1).isNull());
    // From a file given by its Windows path.
    std::filesystem::create_directories(root.c());
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString((root.c() / "pic.png").string())));
    // The file was saved as pic.png, so the lookup must ignore the case of the name as well as map
    // the drive to the root.
    EXPECT_EQ(list.AddFile("C:\\PIC.PNG"), 1);
    EXPECT_EQ(list.Pixmap(1).size(), QSize(32, 32));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // list tries to read it.
    std::ofstream(root.c() / "broken.png") << "not an image";
    EXPECT_EQ(list.AddFile("c:\\broken.png"), -1);
    EXPECT_EQ(list.AddFile("c:\\missing.png"), -1);
    // Neither failed file left an entry behind: only the red and the blue picture count.
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
