// The pictures shipped with the panel program: JPEG files compiled into the
// program and decoded with libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>

namespace velto {

// The decoded image; a null image when the bytes are no readable JPEG.
QImage DecodeJpeg(const QByteArray& bytes);

// The picture of that name ("email", "copy1"...); null when there is none.
QPixmap PanelPicture(const char* name);

}  // namespace velto
