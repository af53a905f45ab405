// The scanner class the driver creates: the family layer with this model's
// extended abilities (model suffix, pixel alignments), scan window and read.
#pragma once

#include <memory>

#include "family_scanner.h"
#include "scan_batch.h"
#include "scan_settings.h"

namespace rt552c {

class ModelScanner : public FamilyScanner {
public:
    ModelScanner(void* unused, WORD vendorId, WORD productId, int linkType)
        : FamilyScanner(unused, vendorId, productId, linkType) {}
    ~ModelScanner() override = default;

    bool GetScannerAbilityEx(SCANNER_ABILITY_EX* ability) override;

    BYTE HighResolutionByte() const { return highResolution_; }

    // Scan parameters, tone tables and the lamp state (scan_parameter.cpp,
    // scan_check.cpp, scan_tone.cpp).
    bool SetScanParameter(SCAN_PARAMETER* parameter) override;
    bool SetGammaTable(BYTE* table, BYTE channel, WORD count) override;
    bool SetGamma16BitTable(BYTE* table, BYTE channel, WORD unused) override;
    bool GetLightStatus(BYTE* state) override;
    // The generic checks on the record copy; with sendWindow the window goes
    // out before the lamp check.
    bool CheckScanParameter(SCAN_PARAMETER* parameter, bool sendWindow);
    bool SendScanWindow(SCAN_PARAMETER* parameter);

    // The scan data path (scan_control.cpp).
    bool StartScan() override;
    bool ReadScan(BYTE* unused, BYTE* buffer, DWORD count) override;
    bool StopScan() override;
    void DoCancel() override;
    // A scan was started and not yet stopped.
    bool ScanActive() const { return run_ != nullptr; }
    // Batch scans (scan_batch_control.cpp): the StopScan export's step for
    // each page the caller has read.
    void EndBatchPage() override;

    // Shading calibration and the background strip (calibration_*.cpp,
    // image_background.cpp).
    bool DoCalibration(BYTE value1, DWORD value2, BYTE value3) override;
    bool GetBackgroundRaster(BYTE* buffer, DWORD length) override;

    const ScanSettings& Settings() const { return scan_; }

private:
    struct ScanRun;
    bool ReserveAndScan();
    bool ReleaseUnit(BYTE mark);
    // Ends the reader, releases the device and frees the scan's buffers.
    bool EndScan(BYTE releaseMark);
    bool CheckMedia(BYTE* media);
    void SaveWindowForBatch(const BYTE* command, DWORD commandLength, const BYTE* data, DWORD length);
    void SaveToneTableForBatch(const BYTE* table, BYTE channel, WORD qualifier, DWORD length);
    bool ReplayToneTables();
    // Run by the reader thread after each batch page: true when the next
    // sheet is being scanned.
    bool BetweenBatchPages(ScanRun& run);
    // The ring of a batch scan; false when none can be had.
    bool AllocateBatchRing(BufferPtr& ring, DWORD& linesPerSlot, DWORD& slotCount);

    ScanSettings scan_;
    // Before the run: a reader still running when the object goes uses it
    // to its end.
    std::unique_ptr<BatchState> batch_ = std::make_unique<BatchState>();
    std::shared_ptr<ScanRun> run_;
};

}  // namespace rt552c
