// The delivery of a scan-to job's files to the chosen destination, and the
// same destinations opened without scanning: a folder window, a new mail with
// the pages, the paint program, an entry's program (or the document
// application), or an Office page. Programs, documents and folders are
// handed on through ShellExecuteA; nothing waits for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "destinations/settings_file.h"
#include "win/types.h"

namespace velto {

// What the delivery reads and touches of the scan dialog and the panel.
class DeliveryView {
public:
    virtual ~DeliveryView() = default;
    // The owner of the programs' windows.
    virtual HWND DialogWindow() = 0;
    // AttachList: the full names of the saved pages, in saving order.
    virtual std::vector<std::string> Attachments() = 0;
    virtual void ClearAttachments() = 0;
    // Memo1, the line buffer of the Office page (lines in the system code page).
    virtual void ClearMemo() = 0;
    virtual void AddMemoLine(const std::string& line) = 0;
    virtual std::vector<std::string> MemoLines() = 0;
    // The panel: hidden to the tray, and its mail hand-off.
    virtual void HidePanel() = 0;
    virtual void SendScansByMail(const std::string& list) = 0;
};

inline constexpr int kFolderEntry = 0;
inline constexpr int kMailEntry = 1;
inline constexpr int kPaintEntry = 2;
inline constexpr int kBusinessCardSize = 4;

// The Office kinds of [<entry>] Office.
inline constexpr int kOfficeNone = -1;
inline constexpr int kOfficeWord = 0;
inline constexpr int kOfficeExcel = 1;
inline constexpr int kOfficePowerPoint = 2;

// The default value of HKLM "...\App Paths\<executable>", read-only; nothing
// when the key does not open.
std::optional<std::string> AppPathsProgram(const std::string& executable);

// " width=W height=H" of an Office page image: the image's own size, but for
// Word pages other than business cards 800 wide and the height in
// proportion (the quotient in single precision, up to 15 significant digits,
// always with a point).
std::string OfficeImageSize(int kind, int scanSizeIndex, int width, int height);

class DestinationDelivery {
public:
    DestinationDelivery(DeliveryView& view, const destinations::SettingsFile& settings)
        : view_(view), settings_(settings) {}

    // The last step of a scan-to job with at least one page.
    void DeliverScans(int entry, const std::string& firstFile, const std::string& saveFolder, int scanSizeIndex);
    // Writes the Office page of the attachments into the scan folder as
    // stamp + ".doc", ".xls" or ".ppt" and opens it; returns its name, empty
    // when it could not be written.
    std::string WriteOfficePage(int kind, const std::string& saveFolder, int scanSizeIndex);
    // The entry's destination without scanning.
    void OpenDestination(int entry);

private:
    void Shell(bool owned, const char* verb, const std::string& file, const std::string& parameters,
               const std::string& directory);

    DeliveryView& view_;
    const destinations::SettingsFile& settings_;
};

}  // namespace velto
