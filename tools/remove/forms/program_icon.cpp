/*
 * Paints one picture at 16 and 32 pixels and bundles both pixmaps in a QIcon, so the small one is
 * drawn afresh and not shrunk from the large one.
 */
#include "program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace kestrune {

namespace {

QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are on a 32-unit grid: at size 16 the factor is 0.5, and the cross's
    // 3-unit pen becomes 1.5 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(9, 3, 14, 10);  // paper
    p.setBrush(QColor(160, 160, 160));
    p.drawRoundedRect(3, 12, 26, 13, 2, 2);  // body
    p.setBrush(Qt::white);
    p.drawRect(8, 20, 16, 9);  // paper out
    p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(17, 17, 29, 29);
    p.drawLine(29, 17, 17, 29);
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    icon.addPixmap(Draw(16));
    icon.addPixmap(Draw(32));
    return icon;
}

}  // namespace kestrune
