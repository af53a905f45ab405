// The service's job queue in-process: a job's spool file is deleted after the
// job has left the queue and without the queue's lock, so other jobs go on
// spooling while a large file is freed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "spooler_service/spooler_queue.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/spooler.h"

namespace {

using namespace std::chrono_literals;
using plat::spool::AppendJob;
using plat::spool::BeginJob;

bool Append(plat::spool::Job& job, const std::string& data) {
    DWORD taken = 0;
    return AppendJob(job, data.data(), static_cast<DWORD>(data.size()), &taken) && taken == data.size();
}

// Holds the first deletion it is given until released; later ones go through.
class HeldDeletion {
public:
    HeldDeletion() {
        // Shared with the deleter, which may still run on a queue thread
        // after this object has gone.
        plat::spool::test::SetSpoolFileDeleter([state = state_](const std::filesystem::path& file) {
            bool hold = false;
            {
                std::lock_guard lock(state->mutex);
                hold = !state->seen;
                state->seen = true;
            }
            if (hold) {
                state->held.set_value(file);
                state->released.wait();
            }
            std::error_code ec;
            std::filesystem::remove(file, ec);
        });
    }
    ~HeldDeletion() {
        Release();
        plat::spool::test::SetSpoolFileDeleter({});
    }
    // The file being deleted, once the deletion is held; empty if none came.
    std::filesystem::path Held() {
        auto f = state_->held.get_future();
        return f.wait_for(30s) == std::future_status::ready ? f.get() : std::filesystem::path();
    }
    void Release() {
        std::call_once(state_->releasedOnce, [this] { state_->release.set_value(); });
    }

private:
    struct State {
        std::mutex mutex;
        bool seen = false;
        std::promise<std::filesystem::path> held;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::once_flag releasedOnce;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// However the first job leaves (printed, or cancelled while held), its spool
// file is still being deleted while the second job spools and is listed.
TEST(SpoolerQueue, OtherJobsSpoolWhileALeavingJobsFileIsDeleted) {
    struct Case {
        const char* how;
        bool held;  // the printer paused, and the job cancelled
    } cases[] = {{"printed", false}, {"cancelled while held", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        mfptest::TempRoot root;
        HeldDeletion deletion;
        plat::spool::PausePrinter("First", c.held);
        plat::spool::PausePrinter("Second", true);
        auto first = BeginJob("First", "NUL:", 0, "first", "RAW");
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(Append(*first, std::string(256 * 1024, 'a')));
        plat::spool::EndJob(*first);
        // The cancel returns once the file is deleted: it runs beside the test.
        std::thread cancel;
        if (c.held)
            cancel = std::thread([id = plat::spool::JobId(*first)] {
                plat::spool::ControlJob("First", id, JOB_CONTROL_CANCEL);
            });
        const auto file = deletion.Held();
        EXPECT_FALSE(file.empty()) << "the first job's spool file was never deleted";

        EXPECT_TRUE(!file.empty() && std::filesystem::exists(file));
        // Every queue call beside the test: one held by the deletion would hang it.
        struct Seen {
            bool firstListed = true, appended = false;
            std::vector<plat::spool::JobView> second;
        };
        auto second = std::async(std::launch::async, [] {
            Seen seen;
            // The job left the queue before its file goes.
            seen.firstListed = !plat::spool::ListJobs("First").empty();
            auto job = BeginJob("Second", "NUL:", 0, "second", "RAW");
            seen.appended = job && Append(*job, "second job's data");
            seen.second = plat::spool::ListJobs("Second");
            if (job) plat::spool::AbortJob(*job);
            return seen;
        });
        const bool answered = second.wait_for(30s) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the queue waited for the first job's deletion";
        deletion.Release();
        if (cancel.joinable()) cancel.join();
        const Seen seen = second.get();
        EXPECT_FALSE(seen.firstListed);
        EXPECT_TRUE(seen.appended);
        ASSERT_EQ(seen.second.size(), 1u);
        EXPECT_EQ(seen.second[0].size, 17u);
        EXPECT_TRUE(plat::spool::WaitIdle(30000));
        plat::spool::PausePrinter("First", false);
        plat::spool::PausePrinter("Second", false);
    }
}

// A job cancelled while its handle is inside a write: the descriptor stays the
// writer's until the write is over, so a file another thread opens meanwhile
// (which would otherwise reuse the number) never receives the job's bytes.
TEST(SpoolerQueue, ACancelDuringAnAppendLeavesTheDescriptorToTheWriter) {
    mfptest::TempRoot root;
    plat::spool::PausePrinter("Held", true);  // not printing: a cancel removes it at once
    auto job = BeginJob("Held", "NUL:", 0, "cancelled", "RAW");
    ASSERT_NE(job, nullptr);
    const auto other = std::filesystem::temp_directory_path() / ("spool-append-" + std::to_string(::getpid()));
    int otherFd = -1;
    plat::spool::test::SetBeforeAppendWrite([&] {
        plat::spool::ControlJob("Held", plat::spool::JobId(*job), JOB_CONTROL_CANCEL);
        otherFd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    });
    DWORD taken = 99;
    const std::string data(4096, 'j');
    const BOOL ok = AppendJob(*job, data.data(), static_cast<DWORD>(data.size()), &taken);
    const DWORD error = GetLastError();
    plat::spool::test::SetBeforeAppendWrite({});
    ASSERT_GE(otherFd, 0);
    ::close(otherFd);
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(other, ec), 0u) << "the job's bytes went into another file";
    std::filesystem::remove(other, ec);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(taken, 0u);
    // The next write is refused at once, and the job is gone.
    EXPECT_FALSE(Append(*job, "more"));
    EXPECT_TRUE(plat::spool::ListJobs("Held").empty());
    plat::spool::EndJob(*job);
    plat::spool::PausePrinter("Held", false);
}

}  // namespace
