// mfp-recorder: stands in for a program that the suite starts (the desktop's
// opener and mail composer, an application of a destination), so that a test
// or a headless run sees what was started.
//
// Each start writes one record file into $MFP_RECORDER_DIR, else
// $PLATFORM_ROOT/recorder: "cwd=" and the working directory, then one "arg="
// line per element of the argument vector (argv[0] first); a backslash in a
// value is written "\\" and a line break "\n". Records are named by the
// moment of the start, so their names sort in starting order, and appear
// whole (written aside and renamed).
//
// Behaviour the record folder asks for: while a file "hold" is there, the
// recorder waits after writing its record (at most two minutes); a file
// "exit" holding a number makes that its exit status; a file "env" with one
// variable name a line adds an "env=" line of "NAME=value" for each of them
// that is set, after the arguments.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

fs::path RecordFolder() {
    if (const char* dir = std::getenv("MFP_RECORDER_DIR"); dir != nullptr && dir[0] != '\0') return dir;
    if (const char* root = std::getenv("PLATFORM_ROOT"); root != nullptr && root[0] != '\0')
        return fs::path(root) / "recorder";
    return fs::temp_directory_path() / "mfp-recorder";
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string Stamp() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string digits = std::to_string(ns.count());
    return std::string(digits.size() < 20 ? 20 - digits.size() : 0, '0') + digits;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = RecordFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ostringstream record;
    record << "cwd=" << Escape(fs::current_path(ec).string()) << '\n';
    for (int i = 0; i < argc; ++i) record << "arg=" << Escape(argv[i]) << '\n';
    if (std::ifstream names(folder / "env"); names) {
        for (std::string name; std::getline(names, name);) {
            if (const char* value = name.empty() ? nullptr : std::getenv(name.c_str()); value != nullptr)
                record << "env=" << Escape(name + "=" + value) << '\n';
        }
    }

    const std::string name = Stamp() + "-" + std::to_string(::getpid()) + ".rec";
    const fs::path aside = folder / ("." + name + ".tmp");
    {
        std::ofstream out(aside, std::ios::binary);
        out << record.str();
        if (!out.flush()) {
            std::cerr << "mfp-recorder: cannot write " << aside << '\n';
            return 2;
        }
    }
    fs::rename(aside, folder / name, ec);
    if (ec) {
        std::cerr << "mfp-recorder: cannot write " << folder / name << '\n';
        return 2;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (fs::exists(folder / "hold", ec) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    int status = 0;
    if (std::ifstream exitFile(folder / "exit"); exitFile >> status) return status;
    return 0;
}
