// The warm-up wait on the offscreen platform: while it waits, the progress
// window shows its seconds and they change where timers can see them (the
// count is hidden again after), other windows get their paint events, and
// a device key posted meanwhile starts no second job because the progress
// window is open.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <memory>
#include <vector>

#include "common_unit.h"
#include "logo_form.h"
#include "panel_forms_fixture.h"
#include "polling_view.h"
#include "status_form.h"
#include "win/window.h"

namespace {

using namespace paneltest;

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

class WarmUpWaitTest : public PanelFormsTest {
protected:
    void SetUp() override {
        PanelFormsTest::SetUp();
        Start();
        // The progress window as the page scan shows it for the warm-up.
        status_ = std::make_unique<velto::TStatusForm>(*logo_, main_.get());
        status_->SetCaption(plat::forms::ApplicationTitle());
        status_->StatusText->setText("30");
        velto::SetStatusForm(status_.get());
        status_->show();
    }
    void TearDown() override {
        velto::SetStatusForm(nullptr);
        status_.reset();
        PanelFormsTest::TearDown();
    }

    std::unique_ptr<velto::TStatusForm> status_;
};

TEST_F(WarmUpWaitTest, SecondsChangeAndOtherWindowsPaintWhileWaiting) {
    logo_->ShowPanel();
    PaintCounter panelPaints;
    logo_->installEventFilter(&panelPaints);

    status_->StatusText->hide();  // as the scan-to and copy jobs open it
    std::vector<QString> seen;
    bool countShown = true;
    int paintsWhileWaiting = 0;
    int checks = 0;
    QTimer check;
    check.setInterval(100);
    QObject::connect(&check, &QTimer::timeout, [&] {
        ++checks;
        const QString text = status_->StatusText->text();
        if (seen.empty() || seen.back() != text) seen.push_back(text);
        countShown = countShown && status_->StatusText->isVisible();
        paintsWhileWaiting = panelPaints.paints;
        logo_->update();  // asks for a paint the wait must let through
    });
    check.start();

    QElapsedTimer waited;
    waited.start();
    velto::WaitShowingSeconds(2100);
    const qint64 elapsed = waited.elapsed();
    check.stop();
    logo_->removeEventFilter(&panelPaints);

    EXPECT_GE(elapsed, 2100);
    EXPECT_LT(elapsed, 3500);
    EXPECT_EQ(seen, (std::vector<QString>{"0", "1", "2"}));
    EXPECT_GT(paintsWhileWaiting, 0);
    // Events run as they come, not once a second.
    EXPECT_GE(checks, 12);
    EXPECT_EQ(status_->StatusText->text(), "2");
    EXPECT_TRUE(countShown);
    EXPECT_TRUE(status_->StatusText->isHidden());
}

TEST_F(WarmUpWaitTest, DeviceKeyDuringTheWaitStartsNoSecondJob) {
    bool cancelSeenWhileWaiting = false;
    QTimer::singleShot(100, [&] {
        // The scan key of entry 0, then the device's cancel: the second is
        // handled after the first.
        PostMessageA(main_->Handle(), velto::WM_PANEL_REQUEST, 0, velto::kRequestScanToEntry);
        PostMessageA(main_->Handle(), velto::WM_PANEL_REQUEST, 0, velto::kRequestCancel);
    });
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (status_->Cancelled == 1) cancelSeenWhileWaiting = true;
    });
    check.start();
    velto::WaitShowingSeconds(600);
    check.stop();

    EXPECT_TRUE(cancelSeenWhileWaiting);
    EXPECT_TRUE(CallsOf("ScanToDestination").empty());
}

}  // namespace
