// The printer's part of the simulated device's state: the bytes of the job
// being received on each printer port and their page-by-page reading, the
// printer model, and the reports of the jobs received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mfpsim/state.h"
#include "print_stream_check.h"
#include "printer_model.h"

namespace mfpsim::print {

// One port's reading of its running job.
struct PortIntake {
    std::optional<JobReader> reader;
    std::size_t searched = 0;       // bytes looked at for a place where reading may get on
    std::size_t lastMark = 0;       // one past the last such place; 0: none
    std::size_t pagesTaken = 0;     // pages of the reader stored in the memory
    int continuesTaken = 0;
    // The device ended the job: its rest is dropped up to its PJL end.
    bool discarding = false;
    JobEndFinder discardEnd;
};

struct PrinterPart {
    // Bytes received per port ("usbprint0", "lpt1") since its last whole job.
    std::map<std::string, std::vector<std::uint8_t>> pending;
    std::map<std::string, PortIntake> intakes;
    std::vector<JobReport> jobs;  // every job received, oldest first
    // Folder for the decoded pages; empty: <root>/printed.
    std::filesystem::path pbmFolder;
    int jobsStarted = 0;
    PrinterModel model;
};

// Takes bytes written to a printer port; reads them page by page (each page
// read whole goes into the model's memory) and keeps the report of every job
// they end. The port owns the model while its job runs. When they would make
// the port hold more than `limit` bytes of a job whose end has not arrived, the port drops that job (what it held and
// these bytes), keeps a refused report of it and returns false; what comes
// next starts afresh.
bool ReceivePrinterData(PrinterPart& part, const std::string& port, const std::uint8_t* data, std::size_t size,
                        const std::filesystem::path& defaultFolder, std::size_t limit = kDefaultPrintJobLimit);


// The device ends the running job on `port` (its cancel key, or a control
// request that ends a job): the pages read are kept, a page begun is
// dropped, and the rest of the job's bytes are dropped up to its PJL end.
// False when no job runs there.
bool CancelPortJob(PrinterPart& part, const std::string& port, const std::string& how);

}  // namespace mfpsim::print
