// Test and benchmark helper: real print jobs, as the printer driver's stream
// writer sends them, for the simulated printer's ports.
#pragma once

#include <cstdint>
#include <vector>

namespace mfpsimtest {

// A job of `pages` pages made by the printer stream writer through a queue on
// a file port of the current root: custom 100 x 150 mm paper at 300 dpi,
// each page a stripe pattern of its own (so its dot count tells pages
// apart). Empty when the writer fails or the job never ends in the file.
std::vector<std::uint8_t> MakePrintJob(int pages);

}  // namespace mfpsimtest
