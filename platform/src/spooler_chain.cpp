/*
 * Opens the built-in port itself as the chain; the printer name is ignored.
 */
#include "spooler_chain.h"

namespace plat::spool {

std::unique_ptr<PortChain> OpenChain(const std::string& port, const std::string&) { return OpenBuiltinPort(port); }

}  // namespace plat::spool
