// The language monitor's judgement of what the device answered to a status
// read: 0 to 64 bytes (the binary code/value block or a PJL reply) on each
// port kind and in each mode of the job, over an exchange file of any bytes
// whose counters and keys it reads back and rewrites. The result is a state
// code, and the buffer is read only within the count given. The status
// monitor's window is hosted in this process, so posts cost no program start.
//
// Input: a flags byte (port kind, query mode, start gate, toner shown), the
// last packet byte, a count byte (0-64), a length-prefixed exchange file
// (two bytes of length), then the status reply.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "device_status.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "job_state.h"
#include "state_table.h"
#include "status_link.h"
#include "win/window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = [] {
        // The root first: the window is published in the root's run folder,
        // where the language monitor looks for it.
        std::filesystem::path made = fuzz::RootFile("c/windows/system32/RT552CSM.dat");
        static plat::WindowHost* window = new plat::WindowHost(statuslink::kWindowClass, statuslink::kWindowTitle,
                                                               plat::WindowCallbacks{nullptr, nullptr});
        if (!window->Valid()) std::abort();
        return made;
    }();
    fuzz::Input in(data, size);
    const fuzz::ForgetParsedProfilesAtEnd forget;
    const std::uint8_t flags = in.U8();
    const std::uint8_t lastPacket = in.U8();
    const std::size_t count = in.U8() % (langmon::kStatusBufferSize + 1);
    const std::vector<std::uint8_t> exchange = in.Bytes(in.U16());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(exchange.data()), static_cast<std::streamsize>(exchange.size()));
    }

    langmon::JobState& job = langmon::Job();
    job = langmon::JobState{};
    job.exchangeFile = "C:\\WINDOWS\\system32\\RT552CSM.dat";
    job.statusMonitorCommand = "\"C:\\WINDOWS\\system32\\missing.exe\" VS5218";
    const langmon::PortKind kinds[] = {langmon::PortKind::PassThrough, langmon::PortKind::Lpt,
                                       langmon::PortKind::Usb};
    job.portKind = kinds[(flags & 3) % 3];
    job.queryMode = (flags & 4) != 0;
    job.startGate = (flags & 8) != 0;
    job.tonerWarningShown = (flags & 16) != 0;
    job.ntFamily = (flags & 32) == 0;
    job.lastPacket = lastPacket;
    langmon::ResetStateTable(job.states);

    // Exactly the bytes the read gave, so that a read past them is seen.
    std::vector<BYTE> reply = in.Bytes(count);
    langmon::JudgeStatus(nullptr, reply.empty() ? nullptr : reply.data(), static_cast<DWORD>(reply.size()));
    // A second reply in the same job, judged over the state the first left.
    std::vector<BYTE> again = in.Bytes(langmon::kStatusBufferSize);
    langmon::JudgeStatus(nullptr, again.empty() ? nullptr : again.data(), static_cast<DWORD>(again.size()));
    return 0;
}
