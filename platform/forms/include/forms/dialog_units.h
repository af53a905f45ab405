// Dialog-template units of a dialog's font: a horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its
// height. Every dialog built from template coordinates measures with these.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

private:
    int baseX_;
    int baseY_;
};

// The font a dialog template names. Template faces of Chinese system fonts
// ("MS Shell Dlg", "新細明體", "細明體", "PMingLiU") are not installed here;
// they map to the installed CJK font, which holds both Latin and Chinese.
QFont TemplateFont(const QString& face, int points);
// The family the CJK faces map to.
QString CjkFontFamily();

}  // namespace plat::forms

PLAT_API_END
