// What mfp-recorder recorded: the starts of the programs it stood in for.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mfptest {

struct RecordedStart {
    std::string cwd;
    std::vector<std::string> argv;  // argv[0] is the program as started
    // The variables of RecordEnvironment that were set, by name.
    std::map<std::string, std::string> env;
};

// The recorder program in the build's program folder.
std::filesystem::path RecorderProgram();
// The folder the recorder writes to in a root (without MFP_RECORDER_DIR).
std::filesystem::path RecorderFolder(const std::filesystem::path& root);

// The records of the folder, in starting order.
std::vector<RecordedStart> ReadRecordedStarts(const std::filesystem::path& folder);
// Waits (bounded) until the folder holds at least `count` records, then
// returns them all; fewer after the time-out.
std::vector<RecordedStart> WaitForRecordedStarts(const std::filesystem::path& folder, std::size_t count,
                                                 int timeoutMs = 10000);

// Makes the recorder note the named environment variables in each record
// it writes to the folder.
void RecordEnvironment(const std::filesystem::path& folder, const std::vector<std::string>& names);

// Puts the recorder at `where` (a symbolic link to it, folders made), so that
// starting that file runs the recorder.
void InstallRecorderAs(const std::filesystem::path& where);

}  // namespace mfptest
