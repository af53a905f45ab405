// Dialog-template units of a dialog's font: a horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its
// height.
#pragma once

#include <QFont>
#include <QRect>

namespace kestrune {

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

// The dialogs' font: 新細明體 9 pt (a substitute where it is not installed).
QFont DialogFont();

}  // namespace kestrune
