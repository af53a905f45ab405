// The printer's part of the simulated device's state: the bytes of the job
// being received on a printer port and the reports of the jobs received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mfpsim/state.h"
#include "print_stream_check.h"

namespace mfpsim::print {

struct PrinterPart {
    // Bytes received per port ("usbprint0", "lpt1") since its last whole job.
    std::map<std::string, std::vector<std::uint8_t>> pending;
    // Where each port's search for the end of its pending job stopped.
    std::map<std::string, JobEndFinder> jobEnds;
    std::vector<JobReport> jobs;  // every job received, oldest first
    // Folder for the decoded pages; empty: <root>/printed.
    std::filesystem::path pbmFolder;
    int jobsStarted = 0;
};

// Takes bytes written to a printer port; checks and decodes every job they
// complete. When they would make the port hold more than `limit` bytes of a
// job whose end has not arrived, the port drops that job (what it held and
// these bytes), keeps a refused report of it and returns false; what comes
// next starts afresh.
bool ReceivePrinterData(PrinterPart& part, const std::string& port, const std::uint8_t* data, std::size_t size,
                        const std::filesystem::path& defaultFolder, std::size_t limit = kDefaultPrintJobLimit);

}  // namespace mfpsim::print
