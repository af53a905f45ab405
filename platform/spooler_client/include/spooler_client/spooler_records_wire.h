// Internal: the table and job records as the spooler's wire carries them,
// shared by the service and its clients.
#pragma once

#include <optional>
#include <vector>

#include "processes/display_environment.h"
#include "spooler_client/spooler_records.h"
#include "spooler_client/spooler_wire.h"
#include "win/export.h"

PLAT_API_BEGIN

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
// The display variables of a job's owner: u32 n, then n name and value texts.
void Put(Writer& w, const process::DisplayEnvironment& display);

// A list answer: u32 n, then n records read by `get`. Nothing when the count
// is more than the rest of the packet can hold (every record takes at least
// four bytes) or a record runs past its end, so that a broken or lying
// answer neither sizes an allocation nor passes for a list.
template <typename Record>
std::optional<std::vector<Record>> GetList(Reader& r, Record (*get)(Reader&)) {
    const std::uint32_t n = r.U32();
    if (!r.Ok() || n > r.Rest().size() / 4) return std::nullopt;
    std::vector<Record> list(n);
    for (auto& record : list) record = get(r);
    if (!r.Ok()) return std::nullopt;
    return list;
}

// The display list of a request; nothing when it is broken.
inline std::optional<process::DisplayEnvironment> GetDisplay(Reader& r) {
    return GetList<std::pair<std::string, std::string>>(r, [](Reader& in) {
        std::string name = in.Text();
        return std::pair{std::move(name), in.Text()};
    });
}

}  // namespace plat::spool::wire

PLAT_API_END
