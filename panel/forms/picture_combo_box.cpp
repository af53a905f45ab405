/*
 * Draws the closed field and the drop-down rows with one routine, DrawItem, so both look alike.
 * The constructor installs a delegate that calls back into the box for each row, while paintEvent
 * draws the frame and then the current item inside the edit field. Item texts stay whole in the
 * model and are split into caption and picture number when drawn.
 */
#include "picture_combo_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace velto {
namespace {

// The drop-down list's items, drawn by the combo box itself.
class PictureItemDelegate : public QStyledItemDelegate {
public:
    explicit PictureItemDelegate(TPictureComboBox& box) : QStyledItemDelegate(&box), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        box_.DrawItem(*painter, index.row(), option.rect);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), box_.ItemHeight());
    }

private:
    TPictureComboBox& box_;
};

}  // namespace

TPictureComboBox::TPictureComboBox(QWidget* parent)
    : QComboBox(parent), itemHeight_(QFontMetrics(font()).height() + 2) {
    setItemDelegate(new PictureItemDelegate(*this));
}

int TPictureComboBox::ImageIndexOf(const QString& text) {
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) return -1;
    bool ok = false;
    // "Email| 1" gives 1 because blanks are trimmed; "Email|x" fails to convert and gives -1.
    const int index = text.mid(bar + 1).trimmed().toInt(&ok);
    return ok ? index : -1;
}

QString TPictureComboBox::CaptionOf(const QString& text) {
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    return bar < 0 ? text : text.left(bar);
}

void TPictureComboBox::SetImageList(const plat::forms::ImageList* list) {
    if (list == nullptr) return;
    imageList_ = list;
    const int imageHeight = list->Size().height();
    // With a 16-pixel font, a 32-pixel image raises the height to 36, while a 12-pixel one keeps
    // the constructor's 18, since 16 is not below 16.
    if (QFontMetrics(font()).height() < imageHeight + 4) itemHeight_ = imageHeight + 4;
}

void TPictureComboBox::DrawItem(QPainter& painter, int item, const QRect& r) const {
    painter.fillRect(r, BackgroundColour);
    int textLeft = r.left();
    if (imageList_ != nullptr) {
        const QPixmap picture = imageList_->Pixmap(ImageIndexOf(item));
        if (!picture.isNull()) painter.drawPixmap(r.left(), r.top() + 2, picture);
        // The indent applies even when the item has no picture, so captions stay aligned.
        textLeft += imageList_->Size().width() + 4;
    }
    const QFontMetrics metrics(font());
    const int h = metrics.height();
    // Centres the text line: in a 36-pixel row with a 16-pixel font it starts 10 pixels down.
    const int top = r.top() + r.height() / 2 - h / 2;
    const QString caption = CaptionOf(item);
    painter.setFont(font());
    painter.setBackgroundMode(Qt::TransparentMode);
    if (Shadow) {
        // Drawn first, one pixel up and left, so the caption lands on top of it.
        painter.setPen(ShadowColour);
        painter.drawText(QRect(textLeft - 1, top - 1, r.right() - textLeft + 2, h), Qt::AlignLeft | Qt::AlignTop,
                         caption);
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(textLeft, top, r.right() - textLeft + 1, h), Qt::AlignLeft | Qt::AlignTop, caption);
}

void TPictureComboBox::paintEvent(QPaintEvent* event) {
    (void)event;
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setClipRect(field);
    DrawItem(painter, currentIndex(), field);
}

}  // namespace velto
