// Internal (service side): what the despooler writes a port's jobs through.
#pragma once

#include <memory>
#include <string>

#include "spooler_ports.h"

namespace plat::spool {

using PortChain = Port;

// The port's chain for the printer's jobs: the port monitor's port. Null
// with the last error set when the port cannot be opened.
std::unique_ptr<PortChain> OpenChain(const std::string& port, const std::string& printer);

}  // namespace plat::spool
