/*
 * Turns the record files in a folder into RecordedStart values and sets up what the recorder needs
 * beforehand. A test first links the recorder into place and, if it wants variables, writes their
 * names to the folder; then it starts programs and reads the records once or by polling. The
 * folder holds all the state, so each read parses the files afresh.
 */
#include "recorder_log.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "temp_root.h"

namespace mfptest {

namespace fs = std::filesystem;

namespace {

// A backslash followed by n becomes a newline, and before another character it is dropped: the
// four characters a\nb give a, newline, b. A lone backslash at the end is kept.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

fs::path RecorderProgram() { return BinDir() / "mfp-recorder"; }

fs::path RecorderFolder(const fs::path& root) { return root / "recorder"; }

std::vector<RecordedStart> ReadRecordedStarts(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".rec" && it->path().filename().string()[0] != '.') files.push_back(it->path());
    }
    // Directory iteration has no defined order, so the starting order rests on file names that
    // sort that way.
    std::sort(files.begin(), files.end());
    std::vector<RecordedStart> starts;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        RecordedStart start;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("cwd=", 0) == 0) start.cwd = Unescape(line.substr(4));
            else if (line.rfind("arg=", 0) == 0) start.argv.push_back(Unescape(line.substr(4)));
            else if (line.rfind("env=", 0) == 0) {
                const std::string entry = Unescape(line.substr(4));
                // Only the first equals sign splits: A=b=c gives A the value b=c. Without one,
                // npos makes the whole entry the name, with an empty value.
                const std::size_t eq = entry.find('=');
                start.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
            }
        }
        starts.push_back(std::move(start));
    }
    return starts;
}

std::vector<RecordedStart> WaitForRecordedStarts(const fs::path& folder, std::size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto starts = ReadRecordedStarts(folder);
        // The folder is read before the clock is checked, so even a zero time-out gets one full
        // read.
        if (starts.size() >= count || std::chrono::steady_clock::now() >= deadline) return starts;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Each call truncates the list, so the new names replace the earlier ones.
void RecordEnvironment(const fs::path& folder, const std::vector<std::string>& names) {
    fs::create_directories(folder);
    std::ofstream out(folder / "env", std::ios::binary);
    for (const std::string& name : names) out << name << '\n';
}

void InstallRecorderAs(const fs::path& where) {
    fs::create_directories(where.parent_path());
    // Throws when something already exists at that path; nothing is overwritten.
    fs::create_symlink(RecorderProgram(), where);
}

}  // namespace mfptest
