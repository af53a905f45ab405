// A picture control: shows a pixmap at its natural size or stretched over
// the control, with a hint, a cursor, a click handler, a popup menu (right
// button) and a mouse-move handler.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QPixmap>

#include <functional>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

class Image : public QLabel {
public:
    explicit Image(QWidget* parent);

    void SetPicture(const QPixmap& picture);
    QPixmap Picture() const { return picture_; }
    // Stretched: the picture fills the control; else drawn at its size.
    void SetStretch(bool on);
    bool Stretch() const { return hasScaledContents(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    void SetHandCursor(bool on);

    void SetClickHandler(std::function<void()> handler) { onClick_ = std::move(handler); }
    void SetMouseMoveHandler(std::function<void()> handler);
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    QMenu* PopupMenu() const { return popup_; }

    // What a left click and a mouse move over the control do.
    void Click();
    void MouseMove();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPixmap picture_;
    std::function<void()> onClick_;
    std::function<void()> onMouseMove_;
    QMenu* popup_ = nullptr;
};

}  // namespace plat::forms

PLAT_API_END
