// Stands behind the copy printing until the printer side of copies exists:
// keeps a copy of each sheet file of a batch in the folder named by the
// root setting "velto.copies" (a Windows path), as copy<mode>-<batch>-<n>
// with the file's own extension, and prints nothing. Without the setting it
// does nothing.
#pragma once

#include "copy_job.h"

namespace velto {

class CopyFileKeeper : public CopyPrinter {
public:
    void PrintCopyPages(const CopyPrintRequest& request) override;

private:
    int batch_ = 0;
};

}  // namespace velto
