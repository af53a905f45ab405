/*
 * Loads an icon of a file when its name changes and hands it out as a picture.
 */
#include "file_index_icon.h"

#include "forms/file_icon.h"

namespace velto {

void TFileIndexIcon::SetFileName(const std::string& fileName) {
    if (fileName == fileName_) return;
    fileName_ = fileName;
    Load();
}

void TFileIndexIcon::Load() {
    icon_ = QIcon();
    // The count stays -1 when no icon is found, which makes SetIconIndex do nothing and Picture
    // return an empty pixmap.
    numberOfIcons_ = -1;
    const int count = plat::forms::FileIconCount(fileName_);
    if (count == 0) return;
    numberOfIcons_ = count;
    iconIndex_ = 0;
    icon_ = plat::forms::FileIcon(fileName_, 0);
}

void TFileIndexIcon::SetIconIndex(int index) {
    if (numberOfIcons_ == -1) return;
    if (index < 0) index = 0;
    if (index >= numberOfIcons_) index = numberOfIcons_ - 1;
    iconIndex_ = index;
    icon_ = plat::forms::FileIcon(fileName_, index);
}

QPixmap TFileIndexIcon::Picture(QSize size) const { return icon_.isNull() ? QPixmap() : icon_.pixmap(size); }

}  // namespace velto
