// Work handed to the UI thread, timers and the hourglass cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QThread>

#include <atomic>
#include <thread>

#include "forms/application.h"
#include "forms/timer.h"
#include "forms_test_app.h"

namespace {

using namespace plat::forms;

class UiThread : public ::testing::Test {
protected:
    void SetUp() override { formstest::App(); }
};

TEST_F(UiThread, WorkFromAnotherThreadRunsOnTheUiThread) {
    EXPECT_TRUE(IsUiThread());
    // The worker and the UI thread both touch these flags while the test polls, so they are
    // atomic.
    std::atomic<bool> queuedOnUi{false}, waitedOnUi{false}, workerSawDone{false};
    std::atomic<bool> workerIsUi{true};
    std::thread worker([&] {
        workerIsUi = IsUiThread();
        RunOnUiThread([&] { queuedOnUi = QThread::currentThread() == qApp->thread(); });
        // This blocks the worker until the UI thread has run the work, which happens only while
        // the test's thread processes events.
        bool ran = RunOnUiThreadAndWait([&] { waitedOnUi = QThread::currentThread() == qApp->thread(); });
        workerSawDone = ran && waitedOnUi;
    });
    // The events must run before the join: joining first would leave the worker waiting for a UI
    // thread that is itself waiting for the worker.
    ASSERT_TRUE(formstest::RunUntil([&] { return workerSawDone.load(); }));
    worker.join();
    EXPECT_FALSE(workerIsUi);
    EXPECT_TRUE(queuedOnUi);
    // On the UI thread the wait runs the work at once.
    bool inline_ = false;
    // Queuing here and then waiting would never end, since the thread that waits is the one that
    // would have to run the work.
    EXPECT_TRUE(RunOnUiThreadAndWait([&] { inline_ = true; }));
    EXPECT_TRUE(inline_);
}

TEST_F(UiThread, TimerFiresOnlyWhileEnabledWithANonZeroInterval) {
    Timer timer;
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    int ticks = 0;
    timer.SetHandler([&] {
        // The handler switches off its own timer from inside a tick, so the count must stay at
        // exactly 3 during the later wait.
        if (++ticks == 3) timer.SetEnabled(false);
    });
    timer.SetInterval(10);
    formstest::RunUntil([] { return false; }, 60);
    EXPECT_EQ(ticks, 0);  // not enabled yet
    timer.SetEnabled(true);
    ASSERT_TRUE(formstest::RunUntil([&] { return ticks == 3; }));
    formstest::RunUntil([] { return false; }, 60);
    EXPECT_EQ(ticks, 3);  // the handler switched it off
    timer.SetInterval(0);
    timer.SetEnabled(true);
    formstest::RunUntil([] { return false; }, 60);
    EXPECT_EQ(ticks, 3);  // an interval of 0 never fires
    // Fire calls the handler directly, whatever the interval, taking the count from 3 to 4.
    timer.Fire();
    EXPECT_EQ(ticks, 4);
}

TEST_F(UiThread, HourglassIsAStateOverEveryWindow) {
    EXPECT_FALSE(Hourglass());
    SetHourglass(true);
    // Qt keeps override cursors on a stack. The second call must not push another, or the single
    // SetHourglass(false) below would leave one in place.
    SetHourglass(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetHourglass(false);
    EXPECT_FALSE(Hourglass());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // From another thread it reaches the UI thread.
    std::thread([] { SetHourglass(true); }).join();
    ASSERT_TRUE(formstest::RunUntil([] { return QApplication::overrideCursor() != nullptr; }));
    // The override cursor belongs to the whole application and would otherwise last into later
    // tests.
    SetHourglass(false);
}

TEST_F(UiThread, TitleAndTextsCrossInTheSystemCodePage) {
    SetApplicationTitle("Velto");
    EXPECT_EQ(ApplicationTitle(), "Velto");
    QString chinese = QString::fromUtf8("按 ESC 鍵取消");
    std::string ansi = AnsiText(chinese);
    // The four Chinese characters take 8 bytes, and ESC with its two spaces takes 5, which makes
    // 13.
    EXPECT_EQ(ansi.size(), 13u);  // two bytes per character in code page 950
    EXPECT_EQ(Text(ansi), chinese);
}

}  // namespace
