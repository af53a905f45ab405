// The simulated device of the panel's tests that also serves the key interface.
#pragma once

#include "driver_harness.h"

namespace paneltest {

// The scanner at usbscan0 and the key interface at hid0.
inline mfpsim::Options WithHid() {
    mfpsim::Options options = rt552ctest::ScannerOnlyOptions();
    options.hid = {0};
    return options;
}

}  // namespace paneltest
