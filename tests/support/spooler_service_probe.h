// The spooler service of a test root seen from outside: a connection to its
// socket, its process id, and killing it.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace mfptest {

// A connection to the root's service socket, or -1 when none answers.
int ConnectSpoolerService(const std::filesystem::path& root);
// The pid of the root's service (asked of its socket), or 0 when none answers.
pid_t SpoolerServicePid(const std::filesystem::path& root);
// Kills the root's service with SIGKILL and waits (bounded) until its socket
// no longer leads to it: it has closed every connection then. The pid
// killed, or 0 when none ran.
pid_t KillSpoolerService(const std::filesystem::path& root);

}  // namespace mfptest
