// Forms as windows of the root: found by class and title from another
// process, posted messages handled on the UI thread, ShowWindow applied.
#include <gtest/gtest.h>

#include <QThread>

#include <thread>
#include <vector>

#include "child_process.h"
#include "forms/form.h"
#include "forms_test_app.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/window.h"

namespace {

using formstest::RunUntil;

constexpr UINT kPanelRequest = WM_USER + 2000;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool onUiThread;
    bool operator==(const Received&) const = default;
};

class PanelForm : public plat::forms::Form {
public:
    PanelForm() : Form("TLogoForm", "Velto") {}
    std::vector<Received> got;

protected:
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        got.push_back({message, wParam, lParam, QThread::currentThread() == qApp->thread()});
    }
};

// The child waits for the form, then acts as a second start would.
int SecondStart(int readyFd, const std::function<int(HWND)>& act) {
    char c = 0;
    if (::read(readyFd, &c, 1) != 1) return 90;
    HWND w = FindWindowA("TLogoForm", "Velto");
    if (w == nullptr) return 91;
    return act(w);
}

TEST(FormWindow, MessagesPostedFromAnotherProcessAndThreadReachTheHandlerOnTheUiThread) {
    mfptest::TempRoot root;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    mfptest::ForkedChild child([&] {
        return SecondStart(fds[0], [](HWND w) {
            if (!PostMessageA(w, kPanelRequest, 0, 0)) return 92;
            if (!PostMessageA(w, kPanelRequest, 7, -1)) return 93;
            return 0;
        });
    });
    formstest::App();
    PanelForm form;
    ASSERT_NE(form.Handle(), nullptr);
    ASSERT_EQ(::write(fds[1], "G", 1), 1);
    ASSERT_EQ(child.Wait(), 0);
    std::thread poster([&] { PostMessageA(form.Handle(), kPanelRequest, 2, 3); });
    poster.join();
    ASSERT_TRUE(RunUntil([&] { return form.got.size() == 3; }));
    std::vector<Received> want = {{kPanelRequest, 0, 0, true}, {kPanelRequest, 7, -1, true}, {kPanelRequest, 2, 3, true}};
    EXPECT_EQ(form.got, want);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(FormWindow, ShowWindowFromAnotherProcessShowsMinimisesAndRestoresTheForm) {
    mfptest::TempRoot root;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child reports what it saw as one byte per step through a second pipe.
    int back[2];
    ASSERT_EQ(::pipe(back), 0);
    mfptest::ForkedChild child([&] {
        return SecondStart(fds[0], [&](HWND w) {
            char c = 0;
            auto step = [&](char tag) { return ::write(back[1], &tag, 1) == 1 && ::read(fds[0], &c, 1) == 1; };
            if (IsWindowVisible(w) || IsIconic(w)) return 94;
            ShowWindow(w, SW_SHOW);
            if (!step('s')) return 95;  // parent checks the form is shown
            ShowWindow(w, SW_MINIMIZE);
            if (!step('m')) return 96;
            if (!IsIconic(w)) return 97;
            // A minimised window stays minimised on SW_SHOW and comes back on SW_RESTORE.
            if (!ShowWindow(w, SW_SHOW)) return 98;
            if (!step('S')) return 99;
            ShowWindow(w, SW_RESTORE);
            if (!step('r')) return 100;
            if (IsIconic(w)) return 101;
            ShowWindow(w, SW_HIDE);
            if (!step('h')) return 102;
            return 0;
        });
    });
    formstest::App();
    PanelForm form;
    ASSERT_EQ(::write(fds[1], "G", 1), 1);
    auto expectStep = [&](char tag, const std::function<bool()>& state) {
        char c = 0;
        ASSERT_EQ(::read(back[0], &c, 1), 1);
        ASSERT_EQ(c, tag);
        EXPECT_TRUE(RunUntil(state)) << tag;
        ASSERT_EQ(::write(fds[1], "G", 1), 1);
    };
    expectStep('s', [&] { return form.isVisible() && !form.isMinimized(); });
    expectStep('m', [&] { return form.isMinimized(); });
    expectStep('S', [&] { return form.isVisible() && form.isMinimized(); });
    expectStep('r', [&] { return form.isVisible() && !form.isMinimized(); });
    expectStep('h', [&] { return !form.isVisible(); });
    EXPECT_EQ(child.Wait(), 0);
    for (int fd : {fds[0], fds[1], back[0], back[1]}) ::close(fd);
}

// SetForegroundWindow from another process makes the form its process's
// active window; a hidden form stays hidden; a gone window is refused.
TEST(FormWindow, ForegroundRequestFromAnotherProcessActivatesTheForm) {
    mfptest::TempRoot root;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    mfptest::ForkedChild child([&] {
        return SecondStart(fds[0], [](HWND w) {
            if (!SetForegroundWindow(w)) return 92;
            if (SetForegroundWindow(reinterpret_cast<HWND>(0x7FFF00000001)) ||
                GetLastError() != static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE))
                return 93;
            return 0;
        });
    });
    formstest::App();
    PanelForm form;
    EXPECT_NE(GetActiveWindow(), form.Handle());
    ASSERT_EQ(::write(fds[1], "G", 1), 1);
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_TRUE(RunUntil([&] { return GetActiveWindow() == form.Handle(); }));
    EXPECT_FALSE(form.isVisible());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(FormWindow, CaptionIsTheTitleFoundAndADestroyedFormIsGone) {
    mfptest::TempRoot root;
    formstest::App();
    HWND handle = nullptr;
    {
        plat::forms::Form status("TStatusForm");
        handle = status.Handle();
        EXPECT_EQ(FindWindowA("TStatusForm", "Velto"), nullptr);
        status.SetCaption("Velto");
        EXPECT_EQ(FindWindowA("TStatusForm", "Velto"), handle);
        EXPECT_EQ(status.Caption(), "Velto");
        // A caption in the system code page (950) is shown as Unicode and found as given.
        const std::string scanning = plat::Utf8ToAnsi("正在掃瞄");
        ASSERT_EQ(scanning.size(), 8u);
        status.SetCaption(scanning);
        EXPECT_EQ(status.windowTitle(), QString::fromUtf8("正在掃瞄"));
        EXPECT_EQ(FindWindowA("TStatusForm", scanning.c_str()), handle);
        // A title set on the widget itself is found as well.
        status.setWindowTitle("Scan");
        EXPECT_EQ(FindWindowA("TStatusForm", "Scan"), handle);
    }
    EXPECT_EQ(FindWindowA("TStatusForm", nullptr), nullptr);
    EXPECT_FALSE(PostMessageA(handle, kPanelRequest, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(FormWindow, MessagePostedToAFormBeingDestroyedIsDropped) {
    mfptest::TempRoot root;
    formstest::App();
    auto* form = new PanelForm;
    HWND w = form->Handle();
    ASSERT_TRUE(PostMessageA(w, kPanelRequest, 0, 0));
    delete form;  // the queued call must not reach the freed form
    formstest::RunUntil([] { return false; }, 200);
    EXPECT_FALSE(IsWindow(w));
}

}  // namespace
