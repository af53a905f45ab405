// The state of the one running job, library-wide: the job start gives each
// variable its starting value, except the four that keep what the last job
// left (each is set anew before it is used).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "state_table.h"
#include "win/types.h"

namespace langmon {

enum class PortKind { PassThrough, Lpt, Usb };

// A key write of the exchange file not made yet.
struct ExchangeKeyWrite {
    const char* section;  // the callers' constants
    std::string key, value;
};

struct JobState {
    bool ntFamily = true;
    PortKind portKind = PortKind::PassThrough;
    std::string statusMonitorCommand;  // quoted program path, a blank and the launch token
    std::string exchangeFile;          // the status exchange file
    std::string tempFile;              // <Windows folder>\temp\DV47K2temp.dat
    HANDLE tempFileHandle = nullptr;   // made by the stream tracking; null or INVALID_HANDLE_VALUE when none

    bool queryMode = false;  // the status monitor's empty query job
    bool streaming = true;   // passing data (1) or holding it and polling (0)
    bool startGate = false;  // read the status before the first byte goes out
    bool hold = true;
    DWORD currentState = 0;
    DWORD statusCounter = 0;  // source of LM2SMStatusCnt
    bool tonerWarningShown = false;
    bool stop = false;
    bool queryDone = false;
    DWORD emptyPolls = 0;

    // Packet tracking.
    BYTE lastPacket = 0;
    bool pauseFlag = false;
    bool raster = false;
    DWORD rasterCount = 0;
    std::array<BYTE, 18> partialPacket{};
    DWORD partialCount = 0;
    DWORD pauseStart = 0;
    DWORD pauseLength = 0;
    std::array<BYTE, 9> pageEndMarker{};
    DWORD lastPoll = 0;

    DWORD jobId = 0;
    std::u16string documentName;  // at most kDocumentNameUnits - 1 units

    // Exchange-file keys waiting for the file's next write (DeferExchangeKey).
    std::vector<ExchangeKeyWrite> deferredKeys;

    // Kept between jobs.
    DWORD currentValue = 0;
    bool jobStarted = false;
    DWORD heldCount = 0;
    DWORD cancelStyle = 0;

    StateTable states{};
};

// The document name buffer of the job start, its terminator included.
inline constexpr std::size_t kDocumentNameUnits = 512;

JobState& Job();

}  // namespace langmon
