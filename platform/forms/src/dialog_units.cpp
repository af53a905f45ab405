/*
 * Converts dialog template units to pixels from a font's metrics, and builds the font a template
 * names. The two base values are measured once at construction, and the conversions depend on
 * nothing else.
 */
#include "forms/dialog_units.h"

#include <QFontMetrics>

#include <algorithm>

namespace plat::forms {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the Latin letters, rounded, as dialog templates measure it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Both steps work in integers: an advance of 364 gives 14, then (14 + 1) / 2 = 7. The floor of
    // 1 keeps sizes from collapsing to zero.
    baseX_ = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    baseY_ = std::max(1, metrics.height());
}

// Adding half the divisor rounds to nearest: 50 units at base 7 give 352 / 4 = 88.
int DialogUnits::X(int units) const { return (units * baseX_ + 2) / 4; }
int DialogUnits::Y(int units) const { return (units * baseY_ + 4) / 8; }
QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QString CjkFontFamily() { return QStringLiteral("WenQuanYi Micro Hei"); }

QFont TemplateFont(const QString& face, int points) {
    static const QString kMapped[] = {QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2"),
                                      QString::fromUtf8("新細明體"), QString::fromUtf8("細明體"),
                                      QStringLiteral("PMingLiU"), QStringLiteral("MingLiU")};
    QString family = face;
    for (const QString& m : kMapped)
        if (face.compare(m, Qt::CaseInsensitive) == 0) family = CjkFontFamily();
    QFont font(family, points);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace plat::forms
