// Memory status as a 32-bit process sees it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "win/root.h"
#include "win/system.h"

namespace {

// Amounts in bytes. A field stays 0 when its line, or the whole of /proc/meminfo, cannot be read.
struct MemInfo {
    std::uint64_t total = 0, avail = 0, swapTotal = 0, swapFree = 0;
};

MemInfo ReadMemInfo() {
    MemInfo m;
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kb = 0;
        // Only the name and the number are read; the unit after them is ignored, and a line
        // without a number is skipped.
        if (!(fields >> key >> kb)) continue;
        if (key == "MemTotal:") m.total = kb * 1024;
        else if (key == "MemAvailable:") m.avail = kb * 1024;
        else if (key == "SwapTotal:") m.swapTotal = kb * 1024;
        else if (key == "SwapFree:") m.swapFree = kb * 1024;
    }
    return m;
}

std::uint64_t ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    in >> size >> resident;
    // statm counts in pages, so the page size turns the second field into bytes.
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A DWORD field reads -1 (0xFFFFFFFF) when the amount does not fit.
DWORD Clamp32(std::uint64_t v) { return static_cast<DWORD>(std::min<std::uint64_t>(v, 0xFFFFFFFFu)); }

// A negative result, such as the fallback passed here, keeps the measured value; 0 is a real
// setting and replaces it.
void ApplySetting(const char* key, std::uint64_t& value) {
    long v = plat::RootSettingInt(key, -1);
    if (v >= 0) value = static_cast<std::uint64_t>(v);
}

}  // namespace

extern "C" {

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (status == nullptr) return;
    MemInfo m = ReadMemInfo();
    ApplySetting("memory.total", m.total);
    ApplySetting("memory.avail", m.avail);
    // A setting may lower the total below the measured available amount. Without this cap the
    // unsigned subtraction for the load would wrap.
    m.avail = std::min(m.avail, m.total);
    // The user half of a 32-bit address space, less the first and last 64 KiB.
    constexpr std::uint64_t kUserSpace = 0x7FFE0000u;

    status->dwLength = sizeof(MEMORYSTATUS);
    // Worked out before clamping: 8 GiB with 2 GiB available gives 100 - 25 = 75, while two
    // amounts clamped to 0xFFFFFFFF would give 0. The division rounds down, so the load rounds up.
    status->dwMemoryLoad = m.total == 0 ? 0 : static_cast<DWORD>(100 - m.avail * 100 / m.total);
    status->dwTotalPhys = Clamp32(m.total);
    status->dwAvailPhys = Clamp32(m.avail);
    status->dwTotalPageFile = Clamp32(m.total + m.swapTotal);
    status->dwAvailPageFile = Clamp32(m.avail + std::min(m.swapFree, m.swapTotal));
    status->dwTotalVirtual = static_cast<DWORD>(kUserSpace);
    // The inner minimum stops the subtraction at 0 when more is resident than the 32-bit space
    // holds.
    status->dwAvailVirtual = static_cast<DWORD>(kUserSpace - std::min(ResidentBytes(), kUserSpace));
}

}
