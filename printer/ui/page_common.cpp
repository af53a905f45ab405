/*
 * Supplies the settings pages with conflict checks, the clamped edit, picture drawing and string
 * lookup. Drawing has process-wide state: the page picture last chosen, the watermark lists, and a
 * map of page pictures by controls and id. DrawPagePicture records its calls in that map,
 * RepaintPagePictures replays them with the current preview watermark, and ForgetPagePictures must
 * drop them before the controls go away.
 */
#include "page_common.h"

#include <algorithm>
#include <map>

#include "watermark_preview.h"

#include "win/module.h"
#include "win/resource.h"

namespace ui {
namespace {

constexpr const char* kConflictCaption = "Conflict Setting";

// Returns 1 so that a check can show its message and report the refusal in one statement.
int Refuse(PageEnv& env, const char* text) {
    env.Message(text, kConflictCaption, kIconWarning);
    return 1;
}

// Manual duplex counts too: it satisfies a booklet and conflicts with a poster.
bool Duplex(const SettingsRecord& r) {
    const SHORT duplex = r.dm.dmDuplex;
    return duplex == render::kDuplexLongEdge || duplex == render::kDuplexShortEdge || duplex == render::kDuplexManual;
}

template <size_t N>
bool OneOf(int v, const int (&set)[N]) {
    return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

// Shared by the pages, so an orientation clicked on one shows on another before it reaches the
// record.
UINT gPagePicture = kPortraitPicture;

// The page pictures drawn with the preview entry: what a repaint draws again.
struct PictureCall {
    // Holds no watermark, because a repaint uses whatever preview entry is set at that time.
    int orientation;
    int scale;
};
// Keyed by the address of the controls. An entry left behind would apply to a later object at the
// same address.
std::map<std::pair<Controls*, int>, PictureCall>& PictureCalls() {
    static std::map<std::pair<Controls*, int>, PictureCall> calls;
    return calls;
}

}  // namespace

std::vector<int> CustomPaperList::Order() const {
    std::vector<int> order;
    // Negative links (-1 end, -2 free, -3 listed by the open dialog) stop the walk. The size limit
    // stops a loop: links 2 to 5 to 2 give ten entries, not an endless list.
    for (int i = first; i >= 0 && i < capacity && static_cast<int>(order.size()) < capacity; i = entries[i].link)
        order.push_back(i);
    return order;
}

int CustomPaperList::FreeSlot() const {
    for (int i = 0; i < capacity; ++i)
        if (entries[i].link == -2) return i;
    return -1;
}

int CheckBookletPaper(const SettingsRecord& r, PageEnv& env) {
    // 1 and 9 are DMPAPER_LETTER and DMPAPER_A4. 262 lies above DMPAPER_USER (256), the range for
    // a driver's own sizes.
    static const int kPapers[] = {1, 9, 262};
    if (r.priv.Booklet != 0 && !OneOf(r.dm.dmPaperSize, kPapers))
        return Refuse(env, "Booklet only works with A4, Letter and 16K papers");
    return 0;
}

int CheckLongPaper(const SettingsRecord& r, PageEnv& env) {
    if (r.dm.dmPaperSize == 265 && r.dm.dmPrintQuality == 1200)
        return Refuse(env, "Long paper cannot print with 1200dpi");
    return 0;
}

int CheckPosterDuplex(const SettingsRecord& r, PageEnv& env) {
    if (Duplex(r) && r.priv.Poster == 1) return Refuse(env, "Conflict setting between Poster and Duplex.");
    return 0;
}

int CheckBookletNeedsDuplex(const SettingsRecord& r, PageEnv& env) {
    if (r.priv.Booklet != 0 && !Duplex(r))
        return Refuse(env, "Invalid setting, you select booklet but no select duplex.\nBooklet must work with duplex.");
    return 0;
}

// Looks at the paper alone; whether duplex is on is for the caller to decide first.
int CheckDuplexPapers(const SettingsRecord& r, PageEnv& env) {
    static const int kPapers[] = {1, 4, 8, 9, 11, 12, 13};
    if (!OneOf(r.dm.dmPaperSize, kPapers))
        return Refuse(env, "Machine Duplex can only print with Ledger/Letter/A3/A4/A5/B4/B5");
    return 0;
}

int CheckTrayMedia(const SettingsRecord& r, PageEnv& env) {
    static const int kMedia[] = {1, 260, 261};
    // Only sources 257 and 258 restrict the media; other sources pass with any type.
    if ((r.dm.dmDefaultSource == 257 || r.dm.dmDefaultSource == 258) &&
        !OneOf(static_cast<int>(r.dm.dmMediaType), kMedia))
        return Refuse(env, "Main Tary and Optional Tray only can print with Plain/Preprinted/Recycled paper");
    return 0;
}

bool OptionInstalled(const SettingsRecord& r, SHORT id) {
    for (const render::OPTION_ENTRY& o : r.priv.Options)
        if (o.Id == id && o.Installed == 1) return true;
    return false;
}

void ShowOptionMissing(SHORT id, PageEnv& env) {
    // An id other than the duplex unit gets the tray text.
    const char* text =
        id == kDuplexUnit
            ? "Machine duplex is not available, \n\nplease install it in <Printer Folder --> Dorvane Tq8100 --> "
              "Property --> Device>."
            : "Additional tray is not available, \n\nplease install it in <Printer Folder --> Dorvane TQ8100 --> "
              "Property --> Device>. ";
    env.Message(text, "Function is not available.", kIconWarning);
}

// Writes to the control only when the number changes: with bounds 1 and 7, 9 is rewritten as 7
// while 5 leaves the edit alone.
int ClampedEdit(Controls& c, int id, int low, int high) {
    int n = c.Number(id);
    if (n < low || n > high) {
        n = std::clamp(n, low, high);
        c.SetNumber(id, n);
    }
    return n;
}

UINT RememberedPagePicture() { return gPagePicture; }

WatermarkState& Watermarks() {
    static WatermarkState state;
    return state;
}

void DrawPagePicture(Controls& c, int id, int orientation, int scale, PageEnv& env, const WATERMARK_ITEM* mark) {
    // Only calls without a mark are recorded for repainting. Drawing an explicit mark leaves the
    // map as it is.
    if (mark == nullptr) {
        PictureCalls()[{&c, id}] = {orientation, scale};
        const WatermarkState& w = Watermarks();
        // A preview index outside the list means no watermark.
        if (w.preview >= 0 && w.preview < WatermarkList::kCapacity) mark = &w.list.items[w.preview];
    }
    // Set before the return below, so the orientation is remembered even when nothing is drawn.
    // Anything but 2 counts as portrait.
    gPagePicture = orientation == 2 ? kLandscapePicture : kPortraitPicture;
    const plat::res::BitmapEntry* bitmap = plat::res::FindBitmap(env.Self(), gPagePicture);
    // Also keeps zero away from the divisions below; the control keeps its earlier drawing.
    if (bitmap == nullptr || scale <= 0) return;
    const plat::forms::DrawRect size = c.Size(id);
    const int w = bitmap->width, h = bitmap->height;
    const int x0 = (size.width - w) / 2, y0 = (size.height - h) / 2;
    using plat::forms::DrawOp;
    // The white sheet keeps its full size, so a picture shrunk below 100 % leaves blank paper
    // around it.
    DrawOp white;
    white.kind = DrawOp::Kind::Fill;
    white.dest = {x0, y0, w, h};
    white.color = 0xFFFFFF;
    DrawOp picture;
    picture.kind = DrawOp::Kind::Bitmap;
    picture.module = env.Self();
    picture.bitmap = gPagePicture;
    picture.rop = SRCCOPY;
    if (scale < 100) {
        // At 50 % a bitmap 120 wide is drawn 60 wide in the sheet's top-left corner.
        picture.dest = {x0, y0, w * scale / 100, h * scale / 100};
    } else {
        picture.dest = {x0, y0, w, h};
        // At 200 % the left 60 of 120 columns are stretched over all 120. The minimum of 1 keeps
        // the source from becoming empty.
        picture.source = {0, 0, std::max(1, w * 100 / scale), std::max(1, h * 100 / scale)};
    }
    std::vector<DrawOp> ops{white, picture};
    if (mark != nullptr)
        if (auto text = PreviewTextOp(*mark, {x0, y0, w, h}, scale)) ops.push_back(*text);
    c.SetDrawing(id, std::move(ops));
}

void RepaintPagePictures(Controls& c, PageEnv& env) {
    // Collected first, because DrawPagePicture writes to the same map while it draws.
    std::vector<std::pair<int, PictureCall>> mine;
    for (const auto& [key, call] : PictureCalls())
        if (key.first == &c) mine.emplace_back(key.second, call);
    // A repaint shows what was drawn; it chooses no orientation.
    const UINT remembered = gPagePicture;
    for (const auto& [id, call] : mine) DrawPagePicture(c, id, call.orientation, call.scale, env);
    gPagePicture = remembered;
}

void ForgetPagePictures(Controls& c) {
    std::erase_if(PictureCalls(), [&](const auto& entry) { return entry.first.first == &c; });
}

void DrawMasked(Controls& c, int id, HMODULE module, UINT mask, UINT image) {
    using plat::forms::DrawOp;
    std::vector<DrawOp> ops;
    // The order matters: where the mask is black, SRCAND clears the background and SRCINVERT then
    // puts the image there. Where the mask is white and the image black, the background stays.
    for (auto [bitmapId, rop] : {std::pair{mask, SRCAND}, std::pair{image, SRCINVERT}}) {
        const plat::res::BitmapEntry* bitmap = plat::res::FindBitmap(module, bitmapId);
        // A missing bitmap is left out. If both are missing, the control gets an empty drawing.
        if (bitmap == nullptr) continue;
        DrawOp op;
        op.kind = DrawOp::Kind::Bitmap;
        op.module = module;
        op.bitmap = bitmapId;
        op.rop = rop;
        op.dest = {0, 0, bitmap->width, bitmap->height};
        ops.push_back(op);
    }
    c.SetDrawing(id, std::move(ops));
}

void DrawLogo(Controls& c, PageEnv& env) { DrawMasked(c, kLogoControl, env.Self(), kLogoMask, kLogoImage); }

std::u16string ModuleString(HMODULE module, UINT id) {
    const plat::res::StringEntry* entry = plat::res::FindString(module, id);
    return entry != nullptr && entry->text != nullptr ? std::u16string(entry->text) : std::u16string();
}

std::u16string CompanionString(HMODULE companion, UINT id) {
    using LoadFn = int(WINAPI*)(UINT, WCHAR*, int);
    // Looked up by name at run time; a companion without this function gives an empty string.
    auto fn = reinterpret_cast<LoadFn>(GetProcAddress(companion, "LoadResourceString"));
    if (fn == nullptr) return {};
    // Zeroed, so the result is empty if the call writes nothing. The size passed limits the text
    // to this buffer.
    WCHAR buffer[64] = {};
    fn(id, buffer, 64);
    return buffer;
}

}  // namespace ui
