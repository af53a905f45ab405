/*
 * Runs waiting window messages at each step of a save or print, then updates the progress window
 * and tells the caller whether to go on.
 */
#include "progress_callbacks.h"

namespace velto {

int SaveProgressCallback(BitmapRows& bitmap, BYTE* buffer, int firstRow, int rowCount, SaveProgressData& data,
                         ProgressWindow* window, const MessagePump& pump) {
    if (pump) pump();
    const int bytesPerLine = bitmap.BytesPerLine();
    const int height = bitmap.Height();
    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        if (bitmap.ReadRow(row, buffer) != bytesPerLine) return 0;
        if (data.showProgress != 0) {
            ++data.rowsDone;
            // rowsDone lives in data and so counts across blocks: 50 rows done of 200 show 25. The
            // 64-bit product keeps the multiplication by 100 from overflowing.
            if (window && height > 0) window->SetProgress(static_cast<int>(std::int64_t{data.rowsDone} * 100 / height));
        }
        buffer += bytesPerLine;
    }
    return 1;
}

int PrintProgressCallback(int percent, ProgressWindow* window, const MessagePump& pump) {
    if (pump) pump();
    if (!window) return 1;
    if (window->IsCancelled()) return 0;
    window->SetProgress(percent);
    return 1;
}

}  // namespace velto
