/*
 * Checks that taking a file's lock removes temporary files left by ended processes and nothing
 * else. The test plants four files whose names differ in process id, target or form, takes and
 * drops the lock, then looks at which ones remain.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fileutil.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

// The pid of a process that has ended (reaped, so no other process reuses it
// before the test looks).
pid_t EndedPid() {
    const pid_t pid = ::fork();
    // Leaves at once, so the child does not run the parent's exit handlers.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

void Touch(const fs::path& file) { std::ofstream(file) << "half a write"; }

}  // namespace

TEST(FileLockTest, TakingTheLockRemovesTemporaryFilesOfDeadWritersOnly) {
    mfptest::TempRoot root;
    const fs::path target = root.path() / "c" / "data.ini";
    fs::create_directories(target.parent_path());
    ASSERT_TRUE(plat::AtomicWriteFile(target, "kept\n"));

    const std::string dead = std::to_string(EndedPid());
    // The parent process stands for a writer that is still running.
    const std::string alive = std::to_string(::getppid());
    const fs::path deadTemp = target.string() + ".tmp" + dead + "-123";
    const fs::path liveTemp = target.string() + ".tmp" + alive + "-456";
    const fs::path otherTarget = (root.path() / "c" / "other.ini").string() + ".tmp" + dead + "-1";
    // The x after the digits breaks the pid-dash-number form, so the name must not count as a
    // temporary.
    const fs::path notATemp = target.string() + ".tmp" + dead + "x-1";
    for (const auto& f : {deadTemp, liveTemp, otherTarget, notATemp}) Touch(f);

    {
        plat::FileLock lock(target);
        ASSERT_TRUE(lock.Held());
    }
    EXPECT_FALSE(fs::exists(deadTemp));
    EXPECT_TRUE(fs::exists(liveTemp));     // its writer may still rename it
    EXPECT_TRUE(fs::exists(otherTarget));  // another file's lock cleans it
    EXPECT_TRUE(fs::exists(notATemp));
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "kept\n");
}
