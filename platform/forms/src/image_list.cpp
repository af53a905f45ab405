/*
 * Keeps pixmaps scaled to one size and hands them out by the zero-based index that adding
 * returned. An index outside the list gives an empty pixmap or icon.
 */
#include "forms/image_list.h"

#include <QString>

#include "files/path_resolve.h"

namespace plat::forms {

ImageList::ImageList(QSize size) : size_(size) {}

int ImageList::Add(const QPixmap& image) {
    // A null image is stored as it is and still takes an index. Others are stretched without
    // keeping their proportions.
    images_.push_back(image.size() == size_ || image.isNull()
                          ? image
                          : image.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

int ImageList::AddFile(std::string_view windowsPath) {
    auto path = ResolveWindowsPath(windowsPath);
    if (!path) return -1;
    QPixmap image;
    if (!image.load(QString::fromStdString(path->string()))) return -1;
    return Add(image);
}

void ImageList::Clear() { images_.clear(); }

QPixmap ImageList::Pixmap(int index) const {
    return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)] : QPixmap();
}

QIcon ImageList::Icon(int index) const {
    QPixmap image = Pixmap(index);
    return image.isNull() ? QIcon() : QIcon(image);
}

}  // namespace plat::forms
