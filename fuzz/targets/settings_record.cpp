// The printer settings record as a caller hands it in: any bytes, with
// dmSize and dmDriverExtra within the caller's buffer, merged into the
// driver's defaults (MergeDevmode), converted into a record of another
// version (ConvertDevmode) and checked against the printer's forms
// (ValidatePaperSize). The merged record's texts must end inside their fields.
//
// Input: the destination version's choice byte, then the caller's record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_root.h"
#include "settings_record.h"

namespace {

template <size_t N>
void CheckTerminated(const WCHAR (&text)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (text[i] == 0) return;
    __builtin_trap();
}

const render::SettingsRecord& Defaults() {
    static const render::SettingsRecord defaults = [] {
        fuzz::TheRoot();
        render::SettingsRecord r{};
        render::SetDefaultDevmode(&r, u"Fuzz Printer");
        return r;
    }();
    return defaults;
}

void WriteWord(std::vector<std::uint8_t>& b, size_t offset, WORD value) { std::memcpy(b.data() + offset, &value, 2); }

}  // namespace

// With MFP_FUZZ_WRITE_SEEDS=<folder>: writes the seed corpus, records made by
// the driver's own SetDefaultDevmode and ConvertDevmode, and exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    render::SettingsRecord full = Defaults();
    auto put = [&](const char* name, std::uint8_t choice, const void* bytes, size_t n) {
        std::string b(1, static_cast<char>(choice));
        b.append(static_cast<const char*>(bytes), n);
        fuzz::PutFile(std::filesystem::path(folder) / name, b);
    };
    put("default_record", 2 | (55 << 2), &full, sizeof full);
    for (WORD size : {188, 212}) {
        std::vector<std::uint8_t> older(size + render::kPrivateSize);
        WriteWord(older, offsetof(DEVMODEW, dmSize), size);
        WriteWord(older, offsetof(DEVMODEW, dmDriverExtra), render::kPrivateSize);
        render::ConvertDevmode(&full.dm, reinterpret_cast<DEVMODEW*>(older.data()));
        put(size == 188 ? "record_188" : "record_212", 2 | (55 << 2), older.data(), older.size());
    }
    render::SettingsRecord marked = full;
    marked.dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    marked.dm.dmPaperSize = DMPAPER_USER;
    marked.dm.dmPaperLength = 2970;
    marked.dm.dmPaperWidth = 1000;
    marked.priv.MarkKind = 1;
    render::CopyWideString(marked.priv.OverlayPath, u"C:\\overlay\\form.bmp", 264);
    render::CopyWideString(marked.priv.Watermark.Text, u"CONFIDENTIAL", 32);
    put("custom_paper_overlay", 1, &marked, sizeof marked);
    put("public_only", 0, &full, render::kPublicSize);
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.U8();
    std::vector<std::uint8_t> caller = in.Bytes(4096);
    constexpr size_t kSizeAt = offsetof(DEVMODEW, dmSize), kExtraAt = offsetof(DEVMODEW, dmDriverExtra);
    if (caller.size() < kExtraAt + 2) return 0;
    // The caller's sizes, cut to its buffer.
    WORD dmSize, extra;
    std::memcpy(&dmSize, caller.data() + kSizeAt, 2);
    std::memcpy(&extra, caller.data() + kExtraAt, 2);
    if (dmSize < kExtraAt + 2) dmSize = static_cast<WORD>(kExtraAt + 2);
    if (dmSize > caller.size()) dmSize = static_cast<WORD>(caller.size());
    if (extra > caller.size() - dmSize) extra = static_cast<WORD>(caller.size() - dmSize);
    WriteWord(caller, kSizeAt, dmSize);
    WriteWord(caller, kExtraAt, extra);
    caller.resize(dmSize + extra);
    caller.shrink_to_fit();
    const auto* callerRecord = reinterpret_cast<const DEVMODEW*>(caller.data());

    render::SettingsRecord record = Defaults();
    if (render::MergeDevmode(&record, callerRecord)) {
        const auto& w = record.priv.Watermark;
        CheckTerminated(w.Name);
        CheckTerminated(w.FaceName);
        CheckTerminated(w.Text);
        CheckTerminated(record.priv.OverlayPath);
        CheckTerminated(record.priv.SettingsName);
        render::ValidatePaperSize(nullptr, &record);
    }

    // Into a destination of each known public size, with a private part of
    // the chosen size; its buffer holds exactly that.
    constexpr WORD kSizes[] = {188, 212, 220, 156};
    const WORD destSize = kSizes[choice & 3];
    const WORD destExtra = static_cast<WORD>((choice >> 2) * 16);
    std::vector<std::uint8_t> destination(destSize + destExtra);
    WriteWord(destination, kSizeAt, destSize);
    WriteWord(destination, kExtraAt, destExtra);
    WriteWord(destination, offsetof(DEVMODEW, dmSpecVersion), render::kSpecVersion);
    const LONG copied = render::ConvertDevmode(callerRecord, reinterpret_cast<DEVMODEW*>(destination.data()));
    if (copied > static_cast<LONG>(destination.size())) __builtin_trap();
    return 0;
}
