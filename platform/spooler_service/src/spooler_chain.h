// Internal (service side): what the despooler writes a port's jobs through:
// the language monitor that the printer's driver names, in front of the port
// monitor, or the port monitor alone.
#pragma once

#include <memory>
#include <string>

#include "spooler_service/spooler_ports.h"

namespace plat::spool {

using PortChain = Port;

// The port's chain for the printer's jobs. Each port is opened once (per
// monitor) for the service's life and kept. Null with the last error set
// when the port or the monitor cannot be opened.
std::shared_ptr<PortChain> OpenChain(const std::string& port, const std::string& printer);

}  // namespace plat::spool
