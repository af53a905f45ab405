// The device queue's settings for the time of one copy batch: opened for
// full access, its level-2 record read into zero-filled movable memory,
// the scale, a copy count of 1 and the copy's paper written as the queue's
// default settings, and the kept values (with their field bits) written
// back when the object goes, whatever way the batch ends. The memory and
// the handle are always released. A queue that cannot be opened, or whose
// record cannot be read or holds no settings record, is left as it is.
#pragma once

#include <string>

#include "win/devmode.h"
#include "win/types.h"

namespace velto {

// The paper of a copy by its scan size: A4, Letter, B5, A5; A4 for the rest.
SHORT CopyPaperSize(int scanSizeIndex);

class QueueCopySettings {
public:
    QueueCopySettings(const std::string& printerName, int scale, int scanSizeIndex);
    ~QueueCopySettings();
    QueueCopySettings(const QueueCopySettings&) = delete;
    QueueCopySettings& operator=(const QueueCopySettings&) = delete;

    // True while the queue holds the copy's settings.
    bool Changed() const { return changed_; }
    // Puts the kept values back (when they were changed) and releases the
    // memory and the handle; later calls do nothing.
    void Restore();

private:
    DEVMODEA* Record();

    HANDLE printer_ = nullptr;
    HGLOBAL memory_ = nullptr;
    bool changed_ = false;
    SHORT scale_ = 0, paper_ = 0, copies_ = 0;
    DWORD fields_ = 0;
};

}  // namespace velto
