// The rendering library's record per device context: built by DrvEnablePDEV
// from the settings record and read by every driver function.
#pragma once

#include <memory>
#include <vector>

#include "settings_record.h"
#include "win/gdi.h"
#include "win/types.h"

namespace render {

inline constexpr DWORD kStartSignature = 0x73745044;  // "DPts"
inline constexpr DWORD kEndSignature = 0x656E5044;    // "DPne"

// Band layout word.
inline constexpr DWORD kLayoutInitial = 0x1010000;
inline constexpr DWORD kLayoutPortrait = 0x1;
inline constexpr DWORD kLayoutLandscape = 0x2;
inline constexpr DWORD kLayoutStraight = 0x10;
inline constexpr DWORD kLayoutTurned = 0x20;

// Flag bits.
inline constexpr DWORD kFlagPrologue = 0x100;
inline constexpr DWORD kFlagPageHeader = 0x200;
inline constexpr DWORD kFlagTwoUpInMemory = 0x1000;
inline constexpr DWORD kFlagBandsSized = 0x2000;
inline constexpr DWORD kFlagNupGeometry = 0x4000;
inline constexpr DWORD kFlagNupSheetState = 0xF0000;
inline constexpr DWORD kFlagTurned180 = 0x100000;
inline constexpr DWORD kFlagScaleUp = 0x400000;
inline constexpr DWORD kFlagScaleDown = 0x800000;
inline constexpr DWORD kFlagJobOpen = 0x1000000;
inline constexpr DWORD kFlagWatermark = 0x2000000;
inline constexpr DWORD kFlagOneBand = 0x4000000;
inline constexpr DWORD kFlagBrushRefused = 0x8000000;
inline constexpr DWORD kFlagAborted = 0x80000000;

inline constexpr size_t kRotationBufferSize = 532288;
inline constexpr size_t kOutputBufferStart = 512 * 1024;
inline constexpr size_t kOutputBufferStep = 8192;
inline constexpr DWORD kMaxBlockBytes = 0x80000;

class JobSlot;  // the writer's one-job-per-process token (stream_writer.h)

// The growing buffer the writer assembles sections and compresses blocks in:
// a block of the process heap, so that it shares the process's memory
// limits. Growing may move it: take data() afresh after Grow.
class OutputBuffer {
public:
    // Nothing when the memory cannot be had.
    static std::unique_ptr<OutputBuffer> Allocate(size_t size);
    OutputBuffer() = default;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer();
    size_t size() const { return size_; }
    BYTE* data() { return bytes_; }
    // Grows to at least `size` bytes (never shrinks; the new part zeroed);
    // false when out of memory, the buffer then as it was.
    bool Grow(size_t size);

private:
    BYTE* bytes_ = nullptr;
    size_t size_ = 0;
};

struct NupSlot {
    DWORD width = 0;
    DWORD bytesPerLine = 0;
    DWORD lines = 0;
    DWORD fileOffset = 0;
};

// Page geometry of a settings record at a resolution and scale.
struct Geometry {
    SHORT paperCode = 0;
    LONG nameId = 0;
    LONG secondNameId = 0;
    LONG unscaledWidth = 0;
    LONG unscaledHeight = 0;
    LONG printableWidth = 0;
    LONG printableHeight = 0;
    LONG offsetX = 0;
    LONG offsetY = 0;
    LONG physicalWidth = 0;
    LONG physicalHeight = 0;
    LONG paperWidth = 0;   // 0.01 mm
    LONG paperLength = 0;  // 0.01 mm
    SHORT devicePaperCode = 0;
    SHORT rotatedFeed = 0;
    SHORT enabled = 0;
};

struct DeviceRecord {
    DeviceRecord();
    ~DeviceRecord();
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    DWORD startSignature = kStartSignature;
    DWORD size = sizeof(DeviceRecord);
    DWORD bandLayout = 0;
    DWORD flags = 0;

    // engine handles
    HDEV engineDevice = nullptr;
    HBITMAP bandBitmap = nullptr;
    HSURF deviceSurface = nullptr;
    SURFOBJ* bandSurface = nullptr;
    HPALETTE palette = nullptr;
    SURFOBJ* lastSurface = nullptr;
    HANDLE printer = nullptr;

    Geometry geometry;  // page geometry (pixels unless noted)

    // device codes
    SHORT deviceTray = 0;
    SHORT deviceMedia = 0;

    // job values
    DWORD resolutionCode = 0;
    DWORD copies = 0;
    DWORD collate = 0;
    DWORD reverseOrder = 0;

    // page counters
    DWORD pagesStarted = 0;
    DWORD sidesOutput = 0;  // also the page number of the page header

    // band
    DWORD bufferSize = 0;
    DWORD bandHeight = 0;
    DWORD bandWidth = 0;
    DWORD currentBandWidth = 0;
    DWORD currentBandHeight = 0;
    DWORD bandBytesPerLine = 0;
    std::vector<BYTE> bandBuffer;
    LONG bandOriginX = 0;
    LONG bandOriginY = 0;
    DWORD lastBandIndex = 0;
    DWORD currentBandIndex = 0;
    DWORD lastBandHeight = 0;
    LONG posterOriginX = 0;
    LONG posterOriginY = 0;
    DWORD ditherWidth = 0;
    DWORD ditherHeight = 0;

    // buffers
    std::vector<BYTE> rotationBuffer;
    std::unique_ptr<OutputBuffer> output;
    std::unique_ptr<JobSlot> job;  // held from BeginJob to EndJob

    // stream counters
    DWORD linesSpooled = 0;
    DWORD reserved1 = 0;
    DWORD blocksWritten = 0;
    DWORD linesPerBlock = 0;
    DWORD compressionMode = 0;
    LONG duplexMode = 0;
    DWORD reserved2 = 0;

    // layout
    DWORD booklet = 0;
    DWORD pagesPerSheet = 0;
    DWORD border = 0;
    DWORD nupOrder = 0;

    // N-up store
    HANDLE nupFile = nullptr;
    char nupPath[MAX_PATH] = {};
    NupSlot nupSlots[9] = {};
    DWORD sheetBytesPerLine = 0;
    DWORD sheetLinesPerBlock = 0;
    std::vector<BYTE> sheetBuffer;
    DWORD sheetLinesFree = 0;
    DWORD sheetLinesDone = 0;

    // settings
    SettingsRecord settings = {};

    // page spool
    DWORD oneBand = 0;
    DWORD spooling = 0;
    char spoolPath[MAX_PATH] = {};
    HANDLE spoolFile = nullptr;
    void* spoolIndex = nullptr;
    DWORD spoolWidthBits = 0;
    DWORD spoolLines = 0;

    // marks
    void* overlayContext = nullptr;
    WATERMARK_RECORD watermark = {};
    LONG watermarkPages = 0;
    HANDLE overlayBitmap = nullptr;
    WCHAR overlayPath[260] = {};
    LONG overlayPages = 0;
    DWORD overlayScale = 0;
    // What the work surface holds from the last band's marks, so that the
    // next band with the same key (the next page of a one-band job) does not
    // draw them again.
    struct MarksOnWork {
        bool valid = false;
        bool watermark = false, overlay = false;
        LONG bandX = 0, bandY = 0;
        LONG pageWidth = 0, pageHeight = 0;
        int clipKind = 0;
        RECTL clip = {};
        POINTL brushOrigin = {};
        void* context = nullptr;
        HANDLE overlayBitmap = nullptr;
        DWORD overlayScale = 0, yDpi = 0;
        WATERMARK_RECORD watermarkRecord = {};
        RECTL drawn = {};  // page area the marks may have touched
    } marksOnWork;
    // The watermark's font, kept from band to band and page to page while
    // its description stays the same: making a font opens its face file and
    // renders its glyphs afresh. Freed at the job's end.
    struct WatermarkFont {
        LOGFONTW logfont = {};
        void* font = nullptr;  // an HFONT
    } watermarkFont;

    // poster and work surface
    DWORD posterTiles = 1;
    HBITMAP workBitmap = nullptr;
    SURFOBJ* workSurface = nullptr;
    DWORD drawingOnWork = 0;

    // output options
    DWORD negative = 0;
    DWORD tonerSave = 0;
    DWORD reportedWidth = 0;
    DWORD reportedHeight = 0;
    DWORD reportedYDpi = 0;
    DWORD density = 0;

    // raster state
    void* clipCache = nullptr;
    WORD pageSum = 0;
    DWORD linesWritten = 0;
    DWORD lineLimit = 0;
    std::vector<BYTE> workLines;  // repacked or thinned copy of a band

    DWORD endSignature = kEndSignature;
};

// True when the pointer leads to a record with both signatures and its size.
bool IsValidRecord(const DeviceRecord* record);

}  // namespace render
