// TFileIndexIcon: icon number IconIndex of the file FileName.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <string>

namespace velto {

class TFileIndexIcon {
public:
    // A different name (compared with case) loads icon 0 of the file.
    void SetFileName(const std::string& fileName);
    const std::string& FileName() const { return fileName_; }
    // Ignored while the file has no icons; otherwise clamped to the icons there.
    void SetIconIndex(int index);
    int IconIndex() const { return iconIndex_; }
    int NumberOfIcons() const { return numberOfIcons_; }

    QIcon Icon() const { return icon_; }
    // The icon drawn at `size`; an empty picture when there is none.
    QPixmap Picture(QSize size) const;

private:
    void Load();

    std::string fileName_;
    int iconIndex_ = -1;
    int numberOfIcons_ = -1;
    QIcon icon_;
};

}  // namespace velto
