// The two progress callbacks handed to the imaging library: one per block of
// rows while a page is saved, one per step while a page is printed.
#pragma once

#include <cstdint>
#include <functional>

#include "win/types.h"

namespace velto {

// The progress window as the callbacks see it.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual bool IsCancelled() const = 0;  // ESC was pressed
    virtual void SetProgress(int percent) = 0;
};

// The rows of the bitmap being saved.
class BitmapRows {
public:
    virtual ~BitmapRows() = default;
    virtual int Height() const = 0;
    virtual int BytesPerLine() const = 0;
    // Copies one row into `destination`; returns the bytes copied.
    virtual int ReadRow(int row, BYTE* destination) = 0;
};

// The user data of the save callback.
struct SaveProgressData {
    std::int32_t rowsDone = 0;
    std::int32_t showProgress = 0;
};

// Lets pending window messages run (plat::forms::ProcessMessages in the program).
using MessagePump = std::function<void()>;

// Fills `buffer` with rowCount rows from firstRow; 0 stops the save (a row
// that could not be read whole), 1 goes on.
int SaveProgressCallback(BitmapRows& bitmap, BYTE* buffer, int firstRow, int rowCount, SaveProgressData& data,
                         ProgressWindow* window, const MessagePump& pump);

// 0 stops the printing (ESC in the progress window), 1 goes on. Without a
// progress window nothing was cancelled.
int PrintProgressCallback(int percent, ProgressWindow* window, const MessagePump& pump);

}  // namespace velto
