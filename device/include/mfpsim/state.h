// The simulated device's state: shared by every endpoint and connection and
// kept for the life of the device, across opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "mfpsim/command.h"

namespace mfpsim {

// What the USB device descriptor and the HID attributes report.
struct Identity {
    std::uint16_t vendorId = 0x7A3E;
    std::uint16_t productId = 0x6B15;
    std::uint16_t release = 0x0100;
    std::uint16_t languageId = 0x0000;
};

// The most bytes a printer port holds of a job whose end has not arrived
// (1 GiB: several hundred pages of dense 600-dpi raster); beyond it the job
// is refused.
inline constexpr std::size_t kDefaultPrintJobLimit = std::size_t{1} << 30;

// Every access happens with the device lock held: handlers run under it and
// Device::WithState takes it, so parts need no lock of their own.
class DeviceState {
public:
    Identity identity;
    // Sense data for the next REQUEST SENSE; set by a check condition.
    Sense pendingSense;
    // Input reports waiting for a read on a HID endpoint, oldest first.
    std::deque<std::vector<std::uint8_t>> hidReports;
    // Options::printJobLimit.
    std::size_t printJobLimit = kDefaultPrintJobLimit;

    // A part of the state owned by one group of handlers (lamp, NVM, flash,
    // sheets...), made default-constructed on first use and kept for the
    // life of the device. T is any default-constructible type.
    template <class T>
    T& Part() {
        auto& slot = parts_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> parts_;
};

}  // namespace mfpsim
