/*
 * Turns the spooler's records into the plain field sequences that packets carry, and back. Nothing
 * in a packet names its fields, so a Put and the Get of the same type must agree on the order and
 * width of every field; a change to one needs the same change to the other. The Get functions
 * don't test for a short packet themselves: the Reader then gives zeros and empty texts and notes
 * the failure for the caller to check.
 */
#include "spooler_client/spooler_records_wire.h"

namespace plat::spool::wire {

void Put(Writer& w, const PrinterRecord& p) {
    w.Text(p.entry.name).Text(p.entry.port).Text(p.entry.driver).U32(p.entry.attributes).Text(p.entry.record);
    w.U32(p.status).U32(p.jobs);
}

PrinterRecord GetPrinter(Reader& r) {
    PrinterRecord p;
    p.entry.name = r.Text();
    p.entry.port = r.Text();
    p.entry.driver = r.Text();
    p.entry.attributes = r.U32();
    p.entry.record = r.Text();
    p.status = r.U32();
    p.jobs = r.U32();
    return p;
}

void Put(Writer& w, const FormEntry& f) {
    w.Text(f.name).U32(f.flags).U32(static_cast<std::uint32_t>(f.cx)).U32(static_cast<std::uint32_t>(f.cy));
    w.U32(static_cast<std::uint32_t>(f.left)).U32(static_cast<std::uint32_t>(f.top));
    w.U32(static_cast<std::uint32_t>(f.right)).U32(static_cast<std::uint32_t>(f.bottom));
}

FormEntry GetForm(Reader& r) {
    FormEntry f;
    f.name = r.Text();
    f.flags = r.U32();
    // Sizes and edges are signed but travel as unsigned words; the cast back restores the sign, so
    // -1 goes out as 0xFFFFFFFF and arrives as -1.
    f.cx = static_cast<LONG>(r.U32());
    f.cy = static_cast<LONG>(r.U32());
    f.left = static_cast<LONG>(r.U32());
    f.top = static_cast<LONG>(r.U32());
    f.right = static_cast<LONG>(r.U32());
    f.bottom = static_cast<LONG>(r.U32());
    return f;
}

void Put(Writer& w, const DriverEntry& d) {
    w.Text(d.name).Text(d.environment).U32(d.version).Text(d.driverPath).Text(d.dataFile).Text(d.configFile);
    // Texts carry their length, so a NUL inside one, as in a list of several strings, does not end
    // it.
    w.Text(d.monitorName).Text(d.defaultDatatype).Text(d.dependentFiles);
}

DriverEntry GetDriver(Reader& r) {
    DriverEntry d;
    d.name = r.Text();
    d.environment = r.Text();
    d.version = r.U32();
    d.driverPath = r.Text();
    d.dataFile = r.Text();
    d.configFile = r.Text();
    d.monitorName = r.Text();
    d.defaultDatatype = r.Text();
    d.dependentFiles = r.Text();
    return d;
}

void Put(Writer& w, const JobView& j) {
    w.U32(j.id).Text(j.printer).Text(j.document).Text(j.datatype).Text(j.user).U32(j.status).U32(j.position);
    w.U32(j.totalPages).U32(j.pagesPrinted).U64(j.size);
    const SYSTEMTIME& t = j.submitted;
    // Two 16-bit fields share each word, the first in the low half: year 2024 and month 5 give
    // 0x000507E8.
    w.U32(t.wYear | (static_cast<std::uint32_t>(t.wMonth) << 16));
    w.U32(t.wDayOfWeek | (static_cast<std::uint32_t>(t.wDay) << 16));
    w.U32(t.wHour | (static_cast<std::uint32_t>(t.wMinute) << 16));
    w.U32(t.wSecond | (static_cast<std::uint32_t>(t.wMilliseconds) << 16));
}

JobView GetJob(Reader& r) {
    JobView j;
    j.id = r.U32();
    j.printer = r.Text();
    j.document = r.Text();
    j.datatype = r.Text();
    j.user = r.Text();
    j.status = r.U32();
    j.position = r.U32();
    j.totalPages = r.U32();
    j.pagesPrinted = r.U32();
    j.size = r.U64();
    // The order repeats the pairs of Put: the even entry takes the low half of a word, the odd one
    // after it the high half.
    WORD* fields[8] = {&j.submitted.wYear, &j.submitted.wMonth,  &j.submitted.wDayOfWeek, &j.submitted.wDay,
                       &j.submitted.wHour, &j.submitted.wMinute, &j.submitted.wSecond,    &j.submitted.wMilliseconds};
    for (int i = 0; i < 8; i += 2) {
        const std::uint32_t v = r.U32();
        *fields[i] = static_cast<WORD>(v & 0xFFFF);
        *fields[i + 1] = static_cast<WORD>(v >> 16);
    }
    return j;
}

void Put(Writer& w, const process::DisplayEnvironment& display) {
    // The count goes first, so that a reader knows how many name and value pairs follow: two
    // variables make the number 2 and then four texts.
    w.U32(static_cast<std::uint32_t>(display.size()));
    for (const auto& [name, value] : display) w.Text(name).Text(value);
}

}  // namespace plat::spool::wire
