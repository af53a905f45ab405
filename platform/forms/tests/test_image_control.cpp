// The picture control's mouse handling, stretch and popup, and the icons of
// files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>

#include "forms/file_icon.h"
#include "forms/image.h"
#include "forms_test_app.h"
#include "temp_root.h"

namespace {

using plat::forms::Image;

class ImageControl : public ::testing::Test {
protected:
    void SetUp() override { formstest::App(); }

    static void Mouse(Image& image, QEvent::Type type, QPoint at, Qt::MouseButton button) {
        // On a release the button is named as the cause but is no longer among those held down,
        // which is how Qt reports it.
        QMouseEvent event(type, QPointF(at), image.mapToGlobal(QPointF(at)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(&image, &event);
    }

    mfptest::TempRoot root;
};

TEST_F(ImageControl, ClickIsALeftReleaseInsideTheControl) {
    Image image(nullptr);
    image.resize(40, 20);
    int clicks = 0;
    image.SetClickHandler([&] { ++clicks; });
    Mouse(image, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton);
    Mouse(image, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton);
    // Qt keeps sending events to the widget where the button went down, so a release can arrive
    // from outside it. Here x is 60 and the control is 40 wide: no click.
    Mouse(image, QEvent::MouseButtonRelease, QPoint(60, 5), Qt::LeftButton);  // let go outside
    EXPECT_EQ(clicks, 1);
}

TEST_F(ImageControl, MouseMoveRunsItsHandlerWithoutAButtonPressed) {
    Image image(nullptr);
    image.resize(40, 20);
    EXPECT_FALSE(image.hasMouseTracking());
    int moves = 0;
    image.SetMouseMoveHandler([&] { ++moves; });
    // Qt sends moves without a pressed button only to widgets with mouse tracking. Mouse bypasses
    // that filter, so the flag needs its own check.
    EXPECT_TRUE(image.hasMouseTracking());
    Mouse(image, QEvent::MouseMove, QPoint(3, 3), Qt::NoButton);
    EXPECT_EQ(moves, 1);
}

TEST_F(ImageControl, PictureStretchHintCursorAndPopup) {
    Image image(nullptr);
    QPixmap red(8, 8);
    red.fill(Qt::red);
    image.SetPicture(red);
    EXPECT_EQ(image.Picture().size(), QSize(8, 8));
    EXPECT_FALSE(image.Stretch());
    image.SetStretch(true);
    EXPECT_TRUE(image.Stretch());
    image.SetPicture(QPixmap());
    EXPECT_TRUE(image.Picture().isNull());
    image.SetHint("hint");
    EXPECT_EQ(image.toolTip(), "hint");
    image.SetHandCursor(true);
    EXPECT_EQ(image.cursor().shape(), Qt::PointingHandCursor);

    QMenu menu;
    menu.addAction("Configuration");
    image.SetPopupMenu(&menu);
    EXPECT_EQ(image.PopupMenu(), &menu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    // Visibility is checked right after sendEvent returns, so the control has to open the menu
    // without waiting for a choice; a blocking menu would hang here.
    QApplication::sendEvent(&image, &event);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(ImageControl, AnExistingFileHasOneIconAMissingOneNone) {
    std::filesystem::create_directories(root.c() / "tools");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // lookups. Its one byte holds no icon, so the icon cannot come from the contents.
    std::ofstream(root.c() / "tools" / "Viewer.exe") << "x";
    EXPECT_EQ(plat::forms::FileIconCount("c:\\tools\\viewer.exe"), 1);  // found without regard to case
    EXPECT_FALSE(plat::forms::FileIcon("c:\\tools\\viewer.exe", 0).isNull());
    // Indexes start at 0, so with a count of 1 this one is past the end and gives a null icon.
    EXPECT_TRUE(plat::forms::FileIcon("c:\\tools\\viewer.exe", 1).isNull());
    EXPECT_EQ(plat::forms::FileIconCount("c:\\tools\\missing.exe"), 0);
    EXPECT_TRUE(plat::forms::FileIcon("c:\\tools\\missing.exe", 0).isNull());
    EXPECT_EQ(plat::forms::FileIconCount("c:\\tools"), 0);  // a folder is no program file
    EXPECT_EQ(plat::forms::FileIconCount(""), 0);
}

}  // namespace
