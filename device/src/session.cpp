/*
 * Builds log entries for notes and fired faults and sends them through Add, which stamps the
 * connection on each and fills in the endpoint name only where it is empty.
 */
#include "session.h"

namespace mfpsim {

void SessionContext::Add(LogEntry entry) const {
    if (entry.endpoint.empty()) entry.endpoint = endpoint.Name();
    entry.connection = connection;
    log.Add(std::move(entry));
}

void SessionContext::Note(std::string text) const {
    LogEntry e;
    e.kind = LogKind::Note;
    e.text = std::move(text);
    Add(std::move(e));
}

void SessionContext::FaultFired(const Fault& fault, std::string_view where) const {
    LogEntry e;
    e.kind = LogKind::Fault;
    e.text = fault.Describe() + " at " + std::string(where);
    Add(std::move(e));
}

}  // namespace mfpsim
