// The program's icon in the notification area: an icon (or a cycling list of
// icons), a hint, a click handler and a popup menu. Its state is kept here,
// so it can be read back on a machine without a notification area.
#pragma once

#include <QIcon>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include "win/export.h"

PLAT_API_BEGIN

class QMenu;
class QSystemTrayIcon;

namespace plat::forms {

class ImageList;
class Timer;

class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void SetIcon(const QIcon& icon);
    // Hint shown over the icon, in the system code page.
    void SetHint(std::string_view ansiHint);
    std::string Hint() const;
    // Shown in the notification area while visible (when the desktop has one).
    void SetVisible(bool visible);
    bool Visible() const;
    // Sends icon and hint to the notification area again (after the desktop
    // restarted its notification area, or to be sure they are current).
    void Refresh();

    // The popup menu of the icon; the caller keeps ownership and builds it
    // with QAction items (its default action is the one a double click runs).
    void SetMenu(QMenu* menu);
    QMenu* Menu() const;
    // A click on the icon; Click() runs it as a click would.
    void SetClickHandler(std::function<void()> onClick);
    void Click();

    // Icon cycling: while on, the icon steps through the list every interval.
    // The list is not owned and must outlive its use here.
    void SetIconList(const ImageList* list);
    void SetCycleInterval(unsigned ms);
    unsigned CycleInterval() const;
    void SetCycling(bool on);
    bool Cycling() const;
    // Index in the icon list of the icon shown now (-1 with no list).
    int CycleIndex() const;
    // One step of the cycle, as a tick of the cycle interval does.
    void Step();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::forms

PLAT_API_END
