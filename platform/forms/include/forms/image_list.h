// A list of images of one size, shown by index (tray icons, button and
// destination-list pictures).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <string_view>
#include <vector>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

class ImageList {
public:
    // Images added later are scaled to this size; 16 x 16 by default.
    explicit ImageList(QSize size = QSize(16, 16));

    QSize Size() const { return size_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // Index of the new image.
    int Add(const QPixmap& image);
    // Loads an image file (Windows path in the system code page); -1 when it
    // cannot be read.
    int AddFile(std::string_view windowsPath);
    void Clear();
    // Empty pixmap / icon for an index outside the list.
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;

private:
    QSize size_;
    std::vector<QPixmap> images_;
};

}  // namespace plat::forms

PLAT_API_END
