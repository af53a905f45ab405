// What a form does when closed, shown modally, typed into, re-flagged.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "forms/form.h"
#include "forms_test_app.h"
#include "temp_root.h"
#include "win/window.h"

namespace {

using plat::forms::CloseAction;
using plat::forms::Form;

// Checks a form's life on screen: closing, showing, changing flags, key presses and modal runs.
// Probe counts or records what reaches its handlers and lets a test choose the close action
// beforehand, so a test acts on the form and then compares the counters with both the widget's
// state and the window state seen through its handle. Modal runs are either answered by a script
// or go through a real event loop, which a timer started before ShowModal has to end.
class Probe : public Form {
public:
    explicit Probe(std::string cls = "TProbeForm") : Form(std::move(cls), "Probe") {}
    CloseAction closeAction = CloseAction::Hide;
    int shows = 0, hides = 0;
    std::string keys;

protected:
    void OnShow() override { ++shows; }
    void OnHide() override { ++hides; }
    void OnClose(CloseAction& action) override { action = closeAction; }
    void OnKeyPress(char& key) override {
        // The key is recorded before it is zeroed, so Escape shows up in keys even though the
        // handler swallows it.
        keys.push_back(key);
        if (key == 27) key = 0;
    }
};

class FormBehaviour : public ::testing::Test {
protected:
    void SetUp() override { formstest::App(); }
    mfptest::TempRoot root;
};

TEST_F(FormBehaviour, CloseFollowsTheActionTheFormChooses) {
    struct Case {
        CloseAction action;
        bool visibleAfter;
    };
    // CloseAction::Free is not in this table because these forms live on the stack; a form that
    // frees itself has to come from new, as below.
    for (Case c : {Case{CloseAction::None, true}, Case{CloseAction::Hide, false}}) {
        Probe form;
        form.closeAction = c.action;
        form.show();
        form.Close();
        EXPECT_EQ(form.isVisible(), c.visibleAfter);
        EXPECT_EQ(IsWindowVisible(form.Handle()) != FALSE, c.visibleAfter);
    }
    // QPointer turns null when the object is destroyed. The deletion may wait for the event loop,
    // so the test polls instead of checking straight after Close.
    QPointer<Probe> freed = new Probe;
    freed->closeAction = CloseAction::Free;
    freed->show();
    freed->Close();
    EXPECT_TRUE(formstest::RunUntil([&] { return freed.isNull(); }));
}

TEST_F(FormBehaviour, ShowAndHideRunTheHandlersOnceEachAndPublishTheState) {
    Probe form;
    form.show();
    EXPECT_EQ(form.shows, 1);
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    form.showMinimized();
    // The minimised state may only be published once an event is handled, hence the wait rather
    // than a direct check.
    EXPECT_TRUE(formstest::RunUntil([&] { return IsIconic(form.Handle()) != FALSE; }));
    form.hide();
    EXPECT_EQ(form.hides, 1);
    EXPECT_FALSE(IsWindowVisible(form.Handle()));
    // Hiding also clears the minimised state: the form was iconic just before, and a hidden window
    // must not go on reporting it.
    EXPECT_FALSE(IsIconic(form.Handle()));
}

TEST_F(FormBehaviour, BorderIconsAndStayOnTopChangeWithoutHidingTheForm) {
    Probe form;
    form.show();
    form.SetBorderIcons(false);
    EXPECT_FALSE(form.BorderIcons());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    form.SetStayOnTop(true);
    EXPECT_TRUE(form.StayOnTop());
    EXPECT_FALSE(form.BorderIcons());  // one setting leaves the other alone
    form.SetBorderIcons(true);
    EXPECT_TRUE(form.BorderIcons());
    EXPECT_TRUE(form.StayOnTop());
    form.SetStayOnTop(false);
    EXPECT_FALSE(form.StayOnTop());
    // Qt hides a visible widget when its window flags are changed, so the form has to be shown
    // again each time. Neither that hide nor that show may reach OnHide or OnShow, or the counts
    // below would grow with every setting.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    // Re-flagging is not a show or hide of the form.
    EXPECT_EQ(form.shows, 1);
    EXPECT_EQ(form.hides, 0);
    // A disabled form keeps its border state; enabled state is the widget's own.
    form.setEnabled(false);
    EXPECT_FALSE(form.isEnabled());
}

TEST_F(FormBehaviour, TypedKeysReachOnKeyPress) {
    Probe form;
    form.show();
    form.PressKey(27);
    form.PressKey('a');
    form.PressKey(13);
    // The literal is split because a hex escape takes in every hex digit after it: "\x1ba" would
    // be read as one escape, not as Escape followed by 'a'.
    EXPECT_EQ(form.keys, std::string("\x1b" "a\r"));
}

TEST_F(FormBehaviour, ScriptedModalRunsTheFormsShowAndAnswersWithoutBlocking) {
    plat::forms::test::ScriptedModals modals;
    // No real count is -1, so the value left unchanged would show that the script never ran.
    int seenShows = -1;
    modals.Script("TSetupForm", [&](Form& f) {
        // The cast holds because the only form shown under this class name is setup, a Probe.
        // OnShow has already run by now, so the count is 1.
        seenShows = static_cast<Probe&>(f).shows;
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.InModal());
        return plat::forms::mrOk;
    });
    Probe setup("TSetupForm");
    Probe other("TEditApForm");
    EXPECT_EQ(setup.ShowModal(), plat::forms::mrOk);
    EXPECT_EQ(seenShows, 1);
    EXPECT_FALSE(setup.isVisible());
    EXPECT_FALSE(setup.InModal());
    // A form without a script is cancelled instead of blocking the test, and its class name is
    // still recorded.
    EXPECT_EQ(other.ShowModal(), plat::forms::mrCancel);  // no script
    EXPECT_EQ(modals.Calls(), (std::vector<std::string>{"TSetupForm", "TEditApForm"}));
}

TEST_F(FormBehaviour, RealModalLoopEndsWithTheResultSetOrWithClose) {
    struct Case {
        const char* name;
        std::function<void(Probe&)> end;
        int want;
    };
    const Case cases[] = {
        {"result", [](Probe& f) { f.SetModalResult(plat::forms::mrOk); }, plat::forms::mrOk},
        {"close", [](Probe& f) { f.Close(); }, plat::forms::mrCancel},
        {"hide", [](Probe& f) { f.hide(); }, plat::forms::mrCancel},
    };
    for (const Case& c : cases) {
        Probe form;
        bool wasModal = false;
        // ShowModal does not return until the loop ends, so the action has to be queued first; the
        // timer then fires inside the modal loop. The modal state is read before c.end, which
        // clears it.
        QTimer::singleShot(20, &form, [&] {
            wasModal = form.InModal() && form.isModal();
            c.end(form);
        });
        EXPECT_EQ(form.ShowModal(), c.want) << c.name;
        EXPECT_TRUE(wasModal) << c.name;
        EXPECT_FALSE(form.isVisible()) << c.name;
        EXPECT_FALSE(form.isModal()) << c.name;
    }
}

TEST_F(FormBehaviour, RefusedCloseKeepsTheModalLoopRunning) {
    Probe form;
    form.closeAction = CloseAction::None;
    int ticks = 0;
    QTimer tick;
    // The first tick's Close is turned down by CloseAction::None and must leave the loop alive for
    // a second tick. Had it ended the loop, ticks would stop at 1 and the result would not be
    // mrYes.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 1) form.Close();  // refused
        else form.SetModalResult(plat::forms::mrYes);
    });
    tick.start(10);
    EXPECT_EQ(form.ShowModal(), plat::forms::mrYes);
    EXPECT_EQ(ticks, 2);
}

}  // namespace
