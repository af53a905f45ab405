// Windows found, shown and posted to between real processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "sync_child_pipe.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/root.h"
#include "win/window.h"
#include "processes/window_protocol.h"

namespace {

using mfptest::ForkedChild;
using synctest::Channel;

// WM_USER is 1024, so this is 3024 and kDone is 1025. The expected logs below spell these numbers
// out and must change with them.
constexpr UINT kPanelRequest = WM_USER + 2000;
constexpr UINT kDone = WM_USER + 1;

// Returns `code` from the enclosing function or lambda, so it fits only where an int is returned.
// Each check has its own number, which tells a failed run apart. The do/while makes it one
// statement that can stand under an `if`.
#define CHILD_CHECK(cond, code) \
    do {                        \
        if (!(cond)) return (code); \
    } while (0)

// A window in its own process that writes every message it gets, one per
// line, to `log` once kDone arrives, and follows ShowWindow commands.
int HostUntilDone(const std::string& className, const std::string& title, const std::filesystem::path& log,
                  Channel& ready) {
    // The callbacks hold references to these locals, so they are declared before `host` and
    // outlive it.
    std::mutex lock;
    std::condition_variable changed;
    std::ostringstream got;
    bool done = false;
    plat::WindowHost* self = nullptr;
    plat::WindowHost host(className, title,
                          {[&](UINT message, WPARAM wParam, LPARAM lParam) {
                               // Messages arrive while this function's own thread sleeps in
                               // wait_for, so the text and the flag are shared between threads and
                               // changed under the lock.
                               std::lock_guard guard(lock);
                               got << message << ' ' << wParam << ' ' << lParam << '\n';
                               if (message == kDone) done = true;
                               changed.notify_all();
                           },
                           [&](int command) {
                               // SetState takes visible, then minimized. Hiding clears both, and a
                               // command not named here, such as SW_SHOW, makes the window visible
                               // and keeps its minimized state.
                               if (command == SW_HIDE) self->SetState(false, false);
                               else if (command == SW_MINIMIZE) self->SetState(true, true);
                               else if (command == SW_RESTORE) self->SetState(true, false);
                               else self->SetState(true, self->Iconic());
                           }});
    CHILD_CHECK(host.Valid(), 10);
    // Set before 'R' is sent: the show callback goes through `self`, and the tests send their
    // commands after they have received 'R'.
    self = &host;
    ready.Send('R');
    std::unique_lock guard(lock);
    // The predicate also covers a kDone that came before the wait began. A kDone that never comes
    // ends the child with 11 after 20 seconds instead of hanging the test.
    CHILD_CHECK(changed.wait_for(guard, std::chrono::seconds(20), [&] { return done; }), 11);
    // The temporary stream closes at the end of this statement, so the log is complete before the
    // child ends and the test reads it.
    std::ofstream(log) << got.str();
    return 0;
}

// A file that can't be opened reads as an empty string, which then fails the comparison with the
// expected log.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(WindowAcrossProcesses, FoundByClassAndTitleAndGetsPostedMessagesInOrder) {
    mfptest::TempRoot root;
    Channel ready;
    auto log = root.path() / "messages.txt";
    ForkedChild child([&] { return HostUntilDone("TLogoForm", "Velto", log, ready); });
    ASSERT_EQ(ready.Receive(), 'R');

    HWND found = FindWindowA("TLogoForm", "Velto");
    ASSERT_NE(found, nullptr);
    // Class and title compare without regard to case; null matches anything.
    EXPECT_EQ(FindWindowA("tlogoform", "VELTO"), found);
    EXPECT_EQ(FindWindowA(nullptr, "Velto"), found);
    EXPECT_EQ(FindWindowA("TLogoForm", nullptr), found);
    // The whole title has to match; a leading part of it is not enough.
    EXPECT_EQ(FindWindowA("TLogoForm", "Velt"), nullptr);
    EXPECT_EQ(FindWindowA("TMainForm", "Velto"), nullptr);
    EXPECT_TRUE(IsWindow(found));
    EXPECT_EQ(plat::WindowsOfProcess(child.pid()), std::vector<HWND>{found});

    ASSERT_TRUE(PostMessageA(found, kPanelRequest, 0, 0));
    ASSERT_TRUE(PostMessageA(found, kPanelRequest, 4, 1));
    // Full-width values and a negative lParam arrive unchanged.
    ASSERT_TRUE(PostMessageA(found, kPanelRequest, ~WPARAM{0}, LPARAM{-2}));
    // Posted last, because the host stops waiting and writes its log once it sees this message.
    ASSERT_TRUE(PostMessageA(found, kDone, 0, 0));
    ASSERT_EQ(child.Wait(), 0);
    // ~WPARAM{0} is 2^64 - 1, printed as 18446744073709551615, so the expected text relies on a
    // 64-bit WPARAM.
    EXPECT_EQ(ReadFile(log), "3024 0 0\n3024 4 1\n3024 18446744073709551615 -2\n1025 0 0\n");
}

TEST(WindowAcrossProcesses, ShowWindowReachesTheOwnerAndIsIconicReportsItsState) {
    mfptest::TempRoot root;
    Channel ready;
    auto log = root.path() / "messages.txt";
    ForkedChild child([&] { return HostUntilDone("TLogoForm", "Velto", log, ready); });
    ASSERT_EQ(ready.Receive(), 'R');
    HWND w = FindWindowA("TLogoForm", "Velto");
    ASSERT_NE(w, nullptr);

    // The host has not called SetState yet, so the window starts hidden.
    EXPECT_FALSE(IsWindowVisible(w));
    // The result is the visibility before the call, not success. The new state is checked right
    // after, so the owner must have applied it by the time ShowWindow returns.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));  // was hidden
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(IsIconic(w));
    // The host answers with SetState(true, true): a minimized window still counts as visible.
    EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));  // was visible
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(w));

    ASSERT_TRUE(PostMessageA(w, kDone, 0, 0));
    ASSERT_EQ(child.Wait(), 0);
}

TEST(WindowAcrossProcesses, MessagePostedJustBeforeTheSenderEndsIsDelivered) {
    mfptest::TempRoot root;
    Channel ready;
    auto log = root.path() / "messages.txt";
    ForkedChild host([&] { return HostUntilDone("TLogoForm", "Velto", log, ready); });
    ASSERT_EQ(ready.Receive(), 'R');
    ForkedChild sender([] {
        HWND w = FindWindowA("TLogoForm", "Velto");
        CHILD_CHECK(w != nullptr, 20);
        CHILD_CHECK(PostMessageA(w, kPanelRequest, 0, 0), 21);
        CHILD_CHECK(PostMessageA(w, kDone, 0, 0), 22);
        ::_exit(0);
    });
    // The sender is gone before the host's log is looked at, so both messages must arrive without
    // any help from it.
    EXPECT_EQ(sender.Wait(), 0);
    ASSERT_EQ(host.Wait(), 0);
    EXPECT_EQ(ReadFile(log), "3024 0 0\n1025 0 0\n");
}

TEST(WindowAcrossProcesses, WindowThatIsGoneIsNotFoundAndRefusesMessages) {
    mfptest::TempRoot root;
    Channel ready;
    // One window withdrawn by its owner, one left behind by a process that died.
    ForkedChild tidy([&] {
        { plat::WindowHost host("TStatusForm", "Velto", {}); CHILD_CHECK(host.Valid(), 30); }
        return 0;
    });
    ASSERT_EQ(tidy.Wait(), 0);
    HWND dead = nullptr;
    Channel handle;
    ForkedChild crashed([&] {
        auto* host = new plat::WindowHost("TLogoForm", "Velto", {});  // never withdrawn
        CHILD_CHECK(host->Valid(), 31);
        ready.Send('R');
        for (;;) ::pause();
    });
    ASSERT_EQ(ready.Receive(), 'R');
    dead = FindWindowA("TLogoForm", "Velto");
    ASSERT_NE(dead, nullptr);
    crashed.Kill();
    // Waiting after the kill makes sure the process has ended before the lookups below.
    crashed.Wait();

    EXPECT_EQ(FindWindowA("TStatusForm", "Velto"), nullptr);
    EXPECT_EQ(FindWindowA("TLogoForm", "Velto"), nullptr);
    // Cleared first, so the code checked below must come from this post.
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(dead, kPanelRequest, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(dead));
    EXPECT_FALSE(IsIconic(dead));
    EXPECT_FALSE(ShowWindow(dead, SW_SHOW));
    EXPECT_FALSE(PostMessageA(nullptr, kPanelRequest, 0, 0));
    // The dead process's socket is cleared away, nothing else is left.
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(plat::Root() / "run"))
        if (e.path().filename().string().rfind("win-", 0) == 0) left.push_back(e.path().filename().string());
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST(WindowAcrossProcesses, StrayFilesInTheRunFolderAreNotWindows) {
    mfptest::TempRoot root;
    auto run = plat::Root() / "run";
    std::filesystem::create_directories(run);
    // "win-1-1" has the shape of a real name but is a plain file. The others break the shape: a
    // letter for a number, a doubled zero, a missing number, a number beyond 32 bits.
    for (const char* name : {"win-1-1", "win-x-1", "win-00-1", "win-5-", "win-999999999999-1"})
        std::ofstream(run / name) << "not a socket";
    EXPECT_EQ(FindWindowA(nullptr, nullptr), nullptr);
    // A socket that answers with garbage is not a window either.
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Uses this process's own id, so the name points to a process that is running.
    std::string p = (run / ("win-" + std::to_string(::getpid()) + "-4000")).string();
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening starts before the fork, so the child inherits the socket and a connection made
    // before it reaches accept is queued.
    ASSERT_EQ(::listen(listener, 4), 0);
    ForkedChild peer([&] {
        int c = ::accept(listener, nullptr, nullptr);
        char buf[16];
        // The lookup's request is expected to be a single byte; any other length ends the peer
        // with 40.
        CHILD_CHECK(::recv(c, buf, sizeof buf, 0) == 1, 40);
        const char junk[] = {0, 0, 'x', 'x', 'x', 'x', 'x'};  // text length beyond the limit
        ::send(c, junk, sizeof junk, 0);
        return 0;
    });
    EXPECT_EQ(FindWindowA(nullptr, nullptr), nullptr);
    // An exit code of 0 shows that the lookup really reached the socket and was turned away by the
    // answer, not by the name.
    EXPECT_EQ(peer.Wait(), 0);
    ::close(listener);
}

TEST(WindowAcrossProcesses, OwnerThatNeverAnswersFailsThePostInsteadOfHangingIt) {
    mfptest::TempRoot root;
    auto run = plat::Root() / "run";
    std::filesystem::create_directories(run);
    // Listens (so connections succeed) but never takes a request.
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = (run / ("win-" + std::to_string(::getpid()) + "-4001")).string();
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // Built by hand from the same process id and number as the socket's name, since no owner is
    // there to answer a search.
    HWND hung = plat::window_wire::ToHandle({static_cast<long>(::getpid()), 4001});
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(hung, kPanelRequest, 0, 0));
    // A silent owner gives a timeout, unlike the dead window above, which gives
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    ::close(listener);
}

TEST(WindowAcrossProcesses, NameLockLetsOnlyOneOfSimultaneousStartsMakeTheWindow) {
    mfptest::TempRoot root;
    Channel ready, go, release, outcome;
    constexpr int kStarts = 6;
    auto start = [&] {
        ready.Send('R');
        CHILD_CHECK(go.Receive() == 'G', 50);
        // Declared outside the locked block, so the window outlives the lock.
        std::unique_ptr<plat::WindowHost> mine;
        {
            // Held across both the search and the creation. Without it, two starts could each find
            // no window and both make one.
            plat::WindowNameLock lock;
            CHILD_CHECK(lock.Held(), 51);
            if (FindWindowA("TLogoForm", "Velto") == nullptr)
                mine = std::make_unique<plat::WindowHost>("TLogoForm", "Velto", plat::WindowCallbacks{});
        }
        outcome.Send(mine ? 'F' : 'S');
        // The first keeps its window until the test has heard every start.
        if (mine) CHILD_CHECK(release.Receive() == 'E', 52);
        return 0;
    };
    std::vector<std::unique_ptr<ForkedChild>> starts;
    for (int i = 0; i < kStarts; ++i) starts.push_back(std::make_unique<ForkedChild>(start));
    // All six are waiting at the go signal before it is given, so they compete for the lock
    // together.
    for (int i = 0; i < kStarts; ++i) ASSERT_EQ(ready.Receive(), 'R');
    // One 'G' for each start, as each takes one from the shared channel.
    go.Send('G', kStarts);
    int firsts = 0;
    for (int i = 0; i < kStarts; ++i) {
        int c = outcome.Receive();
        ASSERT_TRUE(c == 'F' || c == 'S') << c;
        firsts += c == 'F';
    }
    EXPECT_EQ(firsts, 1);
    // One 'E' is enough, because only the start that made the window waits for it.
    release.Send('E');
    for (auto& s : starts) EXPECT_EQ(s->Wait(), 0);
}

}  // namespace
