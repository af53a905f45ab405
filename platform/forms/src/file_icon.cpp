/*
 * Supplies icons for files given by Windows path, treating each regular file as holding exactly
 * one icon, at index 0.
 */
#include "forms/file_icon.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

#include <filesystem>

#include "files/path_resolve.h"

namespace plat::forms {

int FileIconCount(std::string_view windowsPath) {
    const auto path = ResolveWindowsPath(windowsPath);
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable path counts as no icons.
    return path && std::filesystem::is_regular_file(*path, error) ? 1 : 0;
}

QIcon FileIcon(std::string_view windowsPath, int index) {
    // Other indexes and missing files give a null icon.
    if (index != 0 || FileIconCount(windowsPath) == 0) return QIcon();
    const auto path = ResolveWindowsPath(windowsPath);
    QFileIconProvider provider;
    QIcon icon = provider.icon(QFileInfo(QString::fromStdString(path->string())));
    // Without an icon theme (a bare or offscreen desktop) the style's file icon.
    if (icon.pixmap(QSize(32, 32)).isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

}  // namespace plat::forms
