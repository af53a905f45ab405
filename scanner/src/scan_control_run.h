// The parts of one running scan: its reader thread with the ring, and the
// consumer that hands the lines over.
#pragma once

#include "model_scanner.h"
#include "scan_consumer.h"
#include "scan_reader.h"

namespace rt552c {

struct ModelScanner::ScanRun {
    ScanRun(DeviceLink& link, const RingLayout& layout) : reader(link, layout) {}
    ScanReader reader;
    ScanConsumer consumer;
};

}  // namespace rt552c
