// Internal: the table and job records as the spooler's wire carries them,
// shared by the service and its clients.
#pragma once

#include "spooler_queue.h"
#include "spooler_store.h"
#include "spooler_wire.h"

namespace plat::spool::wire {

// A printer with its service state.
struct PrinterRecord {
    PrinterEntry entry;
    DWORD status = 0;
    DWORD jobs = 0;
};

void Put(Writer& w, const PrinterRecord& p);
PrinterRecord GetPrinter(Reader& r);
void Put(Writer& w, const FormEntry& f);
FormEntry GetForm(Reader& r);
void Put(Writer& w, const DriverEntry& d);
DriverEntry GetDriver(Reader& r);
void Put(Writer& w, const JobView& j);
JobView GetJob(Reader& r);

}  // namespace plat::spool::wire
