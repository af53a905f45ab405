// TPictureComboBox: a combo box whose item texts hold a caption, a "|" and
// the index of the item's picture in an image list ("Email|1"). It draws
// its own items: background, picture, then the caption (with a shadow
// when asked for).
#pragma once

#include <QColor>
#include <QComboBox>
#include <QPainter>
#include <QRect>
#include <QString>

#include "forms/image_list.h"

namespace velto {

class TPictureComboBox : public QComboBox {
public:
    explicit TPictureComboBox(QWidget* parent);

    // The integer after the first "|" (-1 when there is none or it is no number).
    static int ImageIndexOf(const QString& text);
    // The text before the first "|" (the whole text without one).
    static QString CaptionOf(const QString& text);
    int ImageIndexOf(int item) const { return ImageIndexOf(itemText(item)); }
    QString CaptionOf(int item) const { return CaptionOf(itemText(item)); }

    // Setting no list is ignored. A list taller than the font raises the item
    // height to the image height + 4.
    void SetImageList(const plat::forms::ImageList* list);
    const plat::forms::ImageList* ImageList() const { return imageList_; }

    bool Shadow = false;
    QColor ShadowColour = Qt::black;
    QColor BackgroundColour = QColor(0, 0x80, 0);  // clGreen

    int ItemHeight() const { return itemHeight_; }
    // Draws item `item` into rectangle r.
    void DrawItem(QPainter& painter, int item, const QRect& r) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const plat::forms::ImageList* imageList_ = nullptr;
    int itemHeight_;
};

}  // namespace velto
