/*
 * Moves orientation, copies, quality, toner and density between the settings record and the page's
 * controls. Create fills the controls, Command redraws pictures and reports changes, and
 * KillActive writes the controls back. Collate and reverse order are the exception: Command stores
 * them at once and KillActive does not touch them.
 */
#include "controls_ids.h"
#include "pages.h"

namespace ui {

void LayoutPage::Create() {
    const bool portrait = r_.dm.dmOrientation == 1;
    c_.SetChecked(kPortrait, portrait);
    c_.SetChecked(kLandscape, !portrait);
    DrawPagePicture(c_, kLayoutPicture, portrait ? 1 : 2, r_.dm.dmScale, env_);
    c_.SetRange(kCopiesSpin, 1, 99);
    c_.SetLimit(kCopies, 2);
    // Fits the stored count to the two-digit edit: 0 shows as 1 and 150 as 99. The record itself
    // changes only in KillActive.
    const int copies = r_.dm.dmCopies >= 100 ? 99 : r_.dm.dmCopies <= 0 ? 1 : r_.dm.dmCopies;
    c_.SetNumber(kCopies, copies);
    c_.SetChecked(kCollate, r_.dm.dmCollate == 1);
    c_.SetChecked(kReverse, r_.priv.ReverseOrder == 1);
    c_.SetChecked(kQuality300, r_.dm.dmPrintQuality == 300);
    c_.SetChecked(kQuality1200, r_.dm.dmPrintQuality == 1200);
    // The fallback button, so exactly one quality is checked whatever the record holds.
    c_.SetChecked(kQuality600, r_.dm.dmPrintQuality != 300 && r_.dm.dmPrintQuality != 1200);
    c_.SetChecked(kNegative, r_.priv.Negative == 1);
    c_.SetChecked(kTonerSave, r_.priv.TonerSave == 1);
    c_.SetRange(kDensitySpin, 1, 7);
    c_.SetLimit(kDensity, 2);
    // Values outside 1 to 7 show as 7, at the low end too: 0 becomes 7, not 1.
    const int density = r_.priv.Density > 7 || r_.priv.Density <= 0 ? 7 : r_.priv.Density;
    c_.SetNumber(kDensity, density);
    DrawCollation();
    DrawLogo(c_, env_);
}

// Reads the check boxes, not the record. Collate picks the mask, and both boxes together pick one
// of four images.
void LayoutPage::DrawCollation() {
    const bool reverse = c_.Checked(kReverse);
    if (c_.Checked(kCollate))
        DrawMasked(c_, kCollationPicture, env_.Companion(), 4003, reverse ? 4001 : 4010);
    else
        DrawMasked(c_, kCollationPicture, env_.Companion(), 4004, reverse ? 4002 : 4005);
}

void LayoutPage::Command(int id, int code) {
    switch (id) {
        case kPortrait:
        case kLandscape:
            if (code != BN_CLICKED) return;
            // Besides redrawing, this updates the remembered page picture from which the options
            // page takes its orientation.
            DrawPagePicture(c_, kLayoutPicture, c_.Checked(kPortrait) ? 1 : 2, r_.dm.dmScale, env_);
            env_.Changed();
            return;
        case kCopies: {
            // EN_UPDATE arrives before the edit shows the new text, so a zero or a non-number is
            // undone before it appears.
            if (code == EN_UPDATE) {
                bool ok = false;
                if (c_.Number(kCopies, &ok) == 0 || !ok) c_.Undo(kCopies);
            } else if (code == EN_CHANGE) {
                env_.Changed();
            }
            return;
        }
        case kCollate:
        case kReverse:
            if (code != BN_CLICKED) return;
            r_.dm.dmCollate = c_.Checked(kCollate) ? 1 : 0;
            r_.priv.ReverseOrder = c_.Checked(kReverse) ? 1 : 0;
            DrawCollation();
            env_.Changed();
            return;
        case kDensity:
            if (code != EN_CHANGE) return;
            // Clamps on each change, which works because valid values have one digit: 9 turns into
            // 7 at once.
            ClampedEdit(c_, kDensity, 1, 7);
            env_.Changed();
            return;
        case kNegative:
        case kTonerSave:
        case kQuality300:
        case kQuality600:
        case kQuality1200:
            if (code == BN_CLICKED) env_.Changed();
            return;
        default: return;
    }
}

int LayoutPage::KillActive() {
    r_.dm.dmOrientation = c_.Checked(kPortrait) ? 1 : 2;
    r_.dm.dmCopies = static_cast<SHORT>(c_.Number(kCopies));
    // DMCOLOR_MONOCHROME.
    r_.dm.dmColor = 1;
    r_.priv.TonerSave = c_.Checked(kTonerSave) ? 1 : 0;
    r_.priv.Negative = c_.Checked(kNegative) ? 1 : 0;
    r_.priv.Density = c_.Number(kDensity);
    const SHORT quality = c_.Checked(kQuality300) ? 300 : c_.Checked(kQuality1200) ? 1200 : 600;
    r_.dm.dmPrintQuality = quality;
    r_.dm.dmYResolution = quality;
    // The check reads paper size and quality from the record, so it must follow the assignments
    // above. Its 1 keeps the user on the page.
    if (quality == 1200) return CheckLongPaper(r_, env_);
    return 0;
}

}  // namespace ui
