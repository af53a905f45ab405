// Internal: what every device answers, installed before the handler files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mfpsim/handlers.h"
#include "mfpsim/state.h"

namespace mfpsim {

// The device descriptor (vendor, product, release, language; u16 each, little-endian).
std::vector<std::uint8_t> DeviceDescriptorBytes(const Identity& identity);
// The HID collection information (u32 descriptor size, u8 polled, u8 0, vendor, product, version).
std::vector<std::uint8_t> HidCollectionBytes(const Identity& identity);

// The descriptor and HID attribute queries and the built-in control commands.
void InstallFrameHandlers(Handlers& handlers);

// The table a device starts with: the frame's handlers, then every
// registered handler file's. Made once and shared, read only, by every
// device of the process: a handler keeps nothing of its own (what it changes
// is the device state it is handed), so one table serves them all. A device
// that changes its handlers (Device::Configure) changes a copy of its own.
std::shared_ptr<const Handlers> StandardHandlers();

}  // namespace mfpsim
