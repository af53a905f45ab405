// Internal (service side): the jobs of every printer, their spool files in
// c:\windows\system32\spool\PRINTERS and the despooler that sends each job
// through its port.
//
// A job reaches its port after EndDocPrinter when its printer has
// PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, and while it spools otherwise. Each
// port prints one job at a time, in submission order; ports print at once.
// A paused printer or job is held. The port's Write may take part of what it
// is offered (the rest is offered again), take nothing with success (the same
// bytes again after 10 ms) or fail (the job is in error and retried after
// the root setting spool.retry_ms, 1000 by default, until the port takes
// them or the job is cancelled).
//
// A printer with PRINTER_ATTRIBUTE_DIRECT spools nothing: its job takes the
// port (waiting while another job has it) when it begins, each AppendJob
// is one write through the port's chain while the client waits, answered
// with what the port did (a short take, or FALSE with the port's error,
// the job then in error), and nothing is retried behind the caller's back.
// The job leaves the queue at EndJob or AbortJob.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "processes/display_environment.h"
#include "spooler_client/spooler_records.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::spool {

struct Job;

// Starts a job; null with the last error set (for a direct printer also
// when the port's document cannot start). The programs that its port's
// monitors start while they work on the job get `display` (its owner's
// display variables; none set when empty).
std::shared_ptr<Job> BeginJob(const std::string& printer, const std::string& port, DWORD attributes,
                              const std::string& document, const std::string& datatype,
                              process::DisplayEnvironment display = {});
DWORD JobId(const Job& job);
// Appends data to the job's spool file, or writes it through the port for a
// direct printer. FALSE with ERROR_PRINT_CANCELLED once the job was cancelled.
BOOL AppendJob(Job& job, const void* data, DWORD count, DWORD* taken);
bool JobCancelled(const Job& job);
void CountPage(Job& job);
// EndDocPrinter: the job is complete and may print.
void EndJob(Job& job);
// AbortPrinter, or a client that vanished: the job is cancelled.
void AbortJob(Job& job);

// SetJob with a JOB_CONTROL_* command; returns the error (0 for success).
DWORD ControlJob(const std::string& printer, DWORD jobId, DWORD command);
std::vector<JobView> ListJobs(const std::string& printer);

// The printer's state kept by the service (not stored).
DWORD PrinterStatus(const std::string& printer);  // PRINTER_STATUS_* with the status word set
void SetPrinterStatus(const std::string& printer, DWORD status);
void PausePrinter(const std::string& printer, bool paused);
void PurgePrinter(const std::string& printer);
DWORD PrinterJobCount(const std::string& printer);
// Forgets a deleted printer's state.
void ForgetPrinter(const std::string& printer);

// Waits until the port took every byte the job has so far, or it ended
// (at most `ms`); true then.
bool WaitPrinted(const std::shared_ptr<Job>& job, DWORD ms);
// Waits until no job is left (at most `ms`); true when idle.
bool WaitIdle(DWORD ms);
// Removes spool files a previous service left behind.
void RemoveStaleSpoolFiles();

namespace test {
// Replaces how the spool file of a job that left the queue is deleted (an
// empty function: removed from its folder). It runs without the queue's lock.
void SetSpoolFileDeleter(std::function<void(const std::filesystem::path&)> deleter);
// Runs inside AppendJob between taking the spool file's descriptor and
// writing to it (an empty function: nothing). Set it while no job spools.
void SetBeforeAppendWrite(std::function<void()> hook);
}  // namespace test

}  // namespace plat::spool

PLAT_API_END
