#include "write_core.h"

#include "exchange_file.h"
#include "job_state.h"
#include "status_link.h"
#include "status_window.h"
#include "win/files.h"
#include "win/handles.h"

namespace langmon {

int WriteCore(PORT_RECORD* port, LPBYTE buffer, DWORD count, LPDWORD written) {
    // The stream is not tracked yet: every port passes its data through.
    if (!port->portMonitor.pfnWritePort(port->portMonitorHandle, buffer, count, written)) {
        SetPortFlags(port, kWriteFailed, 0);
        return 0;
    }
    SetPortFlags(port, 0, kWriteFailed);
    return 1;
}

void EndCore(PORT_RECORD*) {
    JobState& job = Job();
    // No job has started in this process: there is no file to reset.
    if (job.exchangeFile.empty()) return;
    if (job.tempFileHandle != nullptr && job.tempFileHandle != INVALID_HANDLE_VALUE) CloseHandle(job.tempFileHandle);
    job.tempFileHandle = nullptr;
    if (ReadExchangeInt(statuslink::kFileSection, "KeepTempFile", 0) == 0) DeleteFileA(job.tempFile.c_str());

    const char* jobSection = statuslink::kJobSection;
    WriteExchangeKey(jobSection, "LMRun", "0");
    WriteExchangeKey(jobSection, "JobID", "0");
    WriteExchangeKey(jobSection, "PageNo", "0");
    WriteExchangeKey(statuslink::kPrinterStatusSection, "ErrorPageNo", "0");
    WriteExchangeKey(jobSection, "wDocName", kDocumentNameAfterJob);
    WriteExchangeKey(jobSection, "QueryJob", "0");
    job.queryMode = false;

    CloseStatusMonitor();
}

}  // namespace langmon
