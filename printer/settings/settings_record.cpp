/*
 * Fills, converts and merges settings records. SetDefaultDevmode writes a complete record, then
 * MergeDevmode converts the caller's record onto a copy of it with ConvertDevmode and takes over
 * the values that pass its checks. The defaults depend on two process-wide values behind one
 * mutex, the metric flag and the settings name, so SetMetricFlag and ResetSettingsName must run
 * before the fill they are to affect.
 */
#include "settings_record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "device_tables.h"
#include "resource_library.h"

namespace render {

namespace {

// Process-wide values of the record operations: the metric-country flag and
// the settings name with its loaded flag.
struct SharedValues {
    // Guards the three values below. It is not recursive, so code holding it must not call
    // MetricFlag or the other accessors.
    std::mutex mutex;
    bool metric = false;
    bool nameLoaded = false;
    WCHAR settingsName[32] = {};
};

SharedValues& Shared() {
    static SharedValues values;
    return values;
}

constexpr char16_t kFactoryDefault[] = u"Factory Default";

// Rounds up to the next hundredth of an inch: 2100 gives 210253 / 254 = 827, and 2970 gives 1170.
// The product is formed as int, so it does not overflow SHORT.
SHORT InchHundredths(SHORT tenthMm) { return static_cast<SHORT>((tenthMm * 100 + 253) / 254); }

// The settings name, loaded from the companion library the first time after
// the driver was enabled.
void SettingsName(WCHAR out[32]) {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    if (!s.nameLoaded) {
        CopyWideString(s.settingsName, kFactoryDefault, 32);
        if (ResourceLibrary library; library.Loaded()) {
            WCHAR text[32] = {};
            if (library.String(kSettingsNameId, text, 32) > 0) CopyWideString(s.settingsName, text, 32);
        }
        // Set even when the library gave nothing: the built-in name then stays until
        // ResetSettingsName, and the load is not tried again for each record.
        s.nameLoaded = true;
    }
    std::memcpy(out, s.settingsName, sizeof s.settingsName);
}

WORD ReadWord(const DEVMODEW* dm, size_t offset) {
    WORD v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(dm) + offset, sizeof v);
    return v;
}

}  // namespace

bool HasPrivateSignature(const PRIVATE_DEVMODE& priv) { return std::memcmp(priv.Signature, "PRIV", 4) == 0; }

void CopyWideString(WCHAR* destination, const WCHAR* source, size_t count) {
    if (count == 0 || destination == nullptr) return;
    size_t i = 0;
    // Stops one unit short to leave room for the terminator: with a count of 4, "ABCDE" becomes
    // "ABC" and a zero. A null source clears the whole destination.
    if (source != nullptr)
        for (; i + 1 < count && source[i] != 0; ++i) destination[i] = source[i];
    for (; i < count; ++i) destination[i] = 0;
}

bool MetricFlag() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.metric;
}

void SetMetricFlag(bool metric) {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    s.metric = metric;
}

void ResetSettingsName() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    s.nameLoaded = false;
}

BOOL SetDefaultDevmode(SettingsRecord* record, const WCHAR* deviceName) {
    std::memset(record, 0, sizeof *record);
    DEVMODEW& dm = record->dm;
    CopyWideString(dm.dmDeviceName, deviceName, CCHDEVICENAME);
    dm.dmSpecVersion = kSpecVersion;
    dm.dmDriverVersion = kDriverVersion;
    dm.dmSize = kPublicSize;
    dm.dmDriverExtra = kPrivateSize;
    dm.dmFields = kDefaultFields;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    const PaperRow& paper = kPaperTable[PaperRowOf(MetricFlag() ? DMPAPER_A4 : DMPAPER_LETTER)];
    dm.dmPaperSize = paper.code;
    dm.dmPaperLength = static_cast<SHORT>(paper.length / 10);
    dm.dmPaperWidth = static_cast<SHORT>(paper.width / 10);
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmDefaultSource = 14;
    dm.dmPrintQuality = 600;
    dm.dmColor = DMCOLOR_MONOCHROME;
    dm.dmDuplex = 0;
    dm.dmYResolution = 600;
    dm.dmTTOption = 1;
    dm.dmCollate = 0;
    dm.dmNup = 1;
    dm.dmMediaType = DMMEDIA_STANDARD;
    dm.dmDitherType = 257;

    PRIVATE_DEVMODE& p = record->priv;
    std::memcpy(p.Signature, "PRIV", 4);
    p.CustomWidth = 2100;
    p.CustomLength = 2970;
    p.CustomWidthInch = InchHundredths(p.CustomWidth);
    p.CustomLengthInch = InchHundredths(p.CustomLength);
    p.MarkPages = 1;
    p.PagesPerSheet = 1;
    p.NupOrder = 1;
    p.Options[0] = {1, 0};
    p.Options[1] = {2, 0};
    p.Density = 4;
    SettingsName(p.SettingsName);
    return TRUE;
}

WORD SpecVersionOfSize(const DEVMODEW* record) {
    if (record == nullptr) return 0;
    switch (ReadWord(record, offsetof(DEVMODEW, dmSize))) {
        case 188: return 0x320;
        case 212: return 0x400;
        case 220: return 0x401;
        default: return ReadWord(record, offsetof(DEVMODEW, dmSpecVersion));
    }
}

LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination) {
    if (SpecVersionOfSize(source) == 0 || SpecVersionOfSize(destination) == 0) return -1;
    // These three describe the destination's own layout and lie inside the bytes about to be
    // overwritten, so they are kept aside and put back.
    const WORD driverVersion = destination->dmDriverVersion;
    const WORD size = destination->dmSize;
    const WORD extra = destination->dmDriverExtra;
    const WORD sourceSize = ReadWord(source, offsetof(DEVMODEW, dmSize));
    const WORD sourceExtra = ReadWord(source, offsetof(DEVMODEW, dmDriverExtra));
    const size_t publicBytes = std::min(sourceSize, size);
    std::memmove(destination, source, publicBytes);
    destination->dmDriverVersion = driverVersion;
    destination->dmSize = size;
    destination->dmDriverExtra = extra;
    // Needs dmSize restored first, since the version is derived from it: 220 gives 0x401 whatever
    // the source said.
    destination->dmSpecVersion = SpecVersionOfSize(destination);
    const size_t privateBytes = std::min(sourceExtra, extra);
    // Each private part starts at its own record's dmSize. A 188 + 880 source into a 220 + 880
    // destination copies 188 public bytes, leaves bytes 188 to 219 alone, writes the private part
    // from 220 and returns 1068.
    std::memmove(reinterpret_cast<BYTE*>(destination) + size, reinterpret_cast<const BYTE*>(source) + sourceSize,
                 privateBytes);
    return static_cast<LONG>(publicBytes + privateBytes);
}

namespace {

// A caller's private part may carry texts without their terminator; each is
// ended inside its own field, so no reader runs on into the next field.
template <size_t N>
void TerminateText(WCHAR (&text)[N]) {
    text[N - 1] = 0;
}

void TerminateTexts(PRIVATE_DEVMODE& priv) {
    TerminateText(priv.Watermark.Name);
    TerminateText(priv.Watermark.FaceName);
    TerminateText(priv.Watermark.Text);
    TerminateText(priv.OverlayPath);
    TerminateText(priv.SettingsName);
}

}  // namespace

BOOL MergeDevmode(SettingsRecord* record, const DEVMODEW* caller) {
    if (caller == nullptr) return TRUE;
    // The working copy starts from the defaults, so whatever a shorter caller record does not
    // reach keeps its default, and a failed conversion leaves record untouched.
    std::unique_ptr<SettingsRecord> work(new (std::nothrow) SettingsRecord(*record));
    if (!work) return FALSE;
    if (ConvertDevmode(caller, &work->dm) <= 0) return FALSE;
    // A caller without a private part leaves the default signature in the copy, so the test passes
    // and the defaults are copied back. Private data with another signature is dropped whole.
    if (HasPrivateSignature(work->priv)) {
        record->priv = work->priv;
        TerminateTexts(record->priv);
    }

    const DEVMODEW& in = work->dm;
    DEVMODEW& dm = record->dm;
    const DWORD fields = in.dmFields;

    if (fields & DM_DEFAULTSOURCE) {
        dm.dmDefaultSource = in.dmDefaultSource;
        dm.dmFields |= DM_DEFAULTSOURCE;
    }
    if (fields & DM_ORIENTATION) {
        dm.dmOrientation = (in.dmOrientation == 1 || in.dmOrientation == 2) ? in.dmOrientation : 1;
        dm.dmFields |= DM_ORIENTATION;
    }
    constexpr DWORD kPaperBits = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    // One paper choice survives: custom size before paper code before form name. The bits set and
    // cleared here decide which path ValidatePaperSize takes, so a stale bit would make it search
    // by the wrong field.
    if ((fields & kPaperBits) == kPaperBits && (in.dmPaperSize == DMPAPER_USER || in.dmPaperSize == 0)) {
        dm.dmPaperSize = in.dmPaperSize;
        dm.dmPaperLength = in.dmPaperLength;
        dm.dmPaperWidth = in.dmPaperWidth;
        dm.dmFields = (dm.dmFields & ~DM_FORMNAME) | kPaperBits;
    } else if (fields & DM_PAPERSIZE) {
        dm.dmPaperSize = in.dmPaperSize;
        dm.dmFields = (dm.dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    } else if (fields & DM_FORMNAME) {
        std::memcpy(dm.dmFormName, in.dmFormName, sizeof dm.dmFormName);
        dm.dmFields = (dm.dmFields | DM_FORMNAME) & ~kPaperBits;
    }
    // Not tied to a field bit: the value comes from the working copy, and one outside 25 to 400
    // becomes 100.
    dm.dmScale = (in.dmScale >= 25 && in.dmScale <= 400) ? in.dmScale : 100;
    if (fields & DM_COPIES) {
        dm.dmCopies = in.dmCopies;
        dm.dmFields |= DM_COPIES;
    }
    if (fields & DM_PRINTQUALITY) {
        // Negative qualities are the generic DMRES grades, not dots per inch; they and resolutions
        // missing from the table fall back to 600.
        const bool known = in.dmPrintQuality > 0 && ResolutionRowOf(in.dmPrintQuality) >= 0;
        dm.dmPrintQuality = known ? in.dmPrintQuality : 600;
        dm.dmYResolution = dm.dmPrintQuality;
        dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    }
    if (fields & DM_COLOR) {
        dm.dmColor = DMCOLOR_MONOCHROME;
        dm.dmFields |= DM_COLOR;
    }
    const SHORT duplex = in.dmDuplex;
    const bool known = duplex == kDuplexLongEdge || duplex == kDuplexShortEdge || duplex == kDuplexManual || duplex <= 1;
    dm.dmDuplex = known ? duplex : 0;
    dm.dmCollate = (in.dmCollate == 0 || in.dmCollate == 1) ? in.dmCollate : 0;
    dm.dmFields |= DM_COLLATE;
    const DWORD media = in.dmMediaType;
    // An unlisted medium keeps the record's own value. A 188-byte caller ends before dmMediaType,
    // so the default comes through.
    if (media == 1 || media == 2 || media == 257 || media == 258) dm.dmMediaType = media;
    return TRUE;
}

}  // namespace render
