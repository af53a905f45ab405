// The panel's TWAIN values where the machine-wide key cannot be written: the
// first refused write switches to c:\temp\twain32.ini, and from then on the
// values are written to and read from that file, of any bytes here, as text
// and as numbers into buffers of several sizes (none, shorter than the
// value, at and past the 60 characters a text read takes).
//
// Input: a byte of read sizes' choice, then the file.
//
// With MFP_FUZZ_WRITE_SEEDS=<folder> the target writes its seed corpus (files
// the values' own writer made) and exits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_binding/twain_key.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "twain_values.h"
#include "win/registry.h"

namespace {

const std::filesystem::path& TheFile() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path made = fuzz::RootFile("c/temp/twain32.ini");
        if (!plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, velto::kTwainKey, true)) std::abort();
        return made;
    }();
    return file;
}

constexpr const char* kNames[] = {"SAVEPATH", "TESTNTFS", "DLLPATH", "VID", "PID", "DEBUGLEVEL", "DSLOC", ""};

void ReadBack(velto::TwainValues& values, std::uint8_t choice) {
    const DWORD sizes[] = {0, 1, 3, 4, 16, 50, 60, 61, 200};
    for (const char* name : kNames) {
        const DWORD size = sizes[choice % 9];
        std::vector<char> text(size == 0 ? 1 : size, '\xEE');
        values.ReadTwainValue(name, text.data(), size, velto::kTwainText);
        if (size > 0 && std::memchr(text.data(), '\0', size) == nullptr) __builtin_trap();
        std::vector<char> number(size == 0 ? 1 : size, '\xEE');
        values.ReadTwainValue(name, number.data(), size, velto::kTwainNumber);
        choice = static_cast<std::uint8_t>(choice / 3 + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path& file = TheFile();
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    const std::filesystem::path dir(folder);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    velto::TwainValues values;
    values.WriteTwainValue("TESTNTFS", "OK", 2, velto::kTwainText);
    fuzz::PutFile(dir / "fallback_started", std::string(1, '\5') + fuzz::GetFile(file));
    const DWORD level = 3;
    values.WriteTwainValue("DEBUGLEVEL", &level, sizeof level, velto::kTwainNumber);
    const char path[] = "c:\\program files\\scanner\\libRT552C.so";
    values.WriteTwainValue("DLLPATH", path, sizeof path - 1, velto::kTwainText);
    values.WriteTwainValue("VID", "7A3E", 4, velto::kTwainText);
    fuzz::PutFile(dir / "several_values", std::string(1, '\7') + fuzz::GetFile(file));
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = TheFile();
    const fuzz::ForgetParsedProfilesAtEnd forget;
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.U8();
    fuzz::PutFile(file, in.Rest());
    velto::TwainValues values;
    // Refused by the read-only key: the file takes over, its SAVEPATH read
    // and the value written into it.
    values.WriteTwainValue("TESTNTFS", "OK", 2, velto::kTwainText);
    ReadBack(values, choice);
    const DWORD number = 0xFFFFFFFF;
    values.WriteTwainValue("DEBUGLEVEL", &number, sizeof number, velto::kTwainNumber);
    values.WriteTwainValue("SAVEPATH", "", 0, velto::kTwainText);
    ReadBack(values, static_cast<std::uint8_t>(choice >> 4));
    return 0;
}
