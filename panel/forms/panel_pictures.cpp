/*
 * Turns JPEG bytes into images and loads the program's built-in pictures by name. PanelPicture
 * reads a resource and passes its bytes to DecodeJpeg, which keeps the libjpeg state in one
 * DecodeState for Decode to fill. A fatal libjpeg error jumps back into Decode, which frees the
 * decoder and reports failure, so callers see only a null image.
 */
#include "panel_pictures.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace velto {
namespace {

struct ErrorManager {
    // Must stay the first member: LeaveDecoder casts the jpeg_error_mgr pointer back to
    // ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void LeaveDecoder(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void IgnoreMessage(j_common_ptr) {}

// Everything the decoder touches after the jump point lives in `state`, in
// memory, so nothing is lost when a decoding error jumps back.
struct DecodeState {
    jpeg_decompress_struct info;
    ErrorManager errors;
    QImage image;
};

bool Decode(DecodeState* state, const unsigned char* data, unsigned long size) {
    state->info.err = jpeg_std_error(&state->errors.base);
    state->errors.base.error_exit = LeaveDecoder;
    state->errors.base.output_message = IgnoreMessage;
    if (setjmp(state->errors.escape)) {
        jpeg_destroy_decompress(&state->info);
        state->image = QImage();
        return false;
    }
    jpeg_create_decompress(&state->info);
    jpeg_mem_src(&state->info, data, size);
    jpeg_read_header(&state->info, TRUE);
    // Grey pictures are widened to three bytes a pixel too, so each decoded row fits
    // Format_RGB888.
    state->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&state->info);
    state->image = QImage(static_cast<int>(state->info.output_width), static_cast<int>(state->info.output_height),
                          QImage::Format_RGB888);
    while (state->info.output_scanline < state->info.output_height) {
        // QImage pads rows to four bytes: 5 pixels take 15 bytes but the next row starts at 16, so
        // each row's address comes from scanLine.
        JSAMPROW row = state->image.scanLine(static_cast<int>(state->info.output_scanline));
        jpeg_read_scanlines(&state->info, &row, 1);
    }
    jpeg_finish_decompress(&state->info);
    jpeg_destroy_decompress(&state->info);
    return true;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QImage();
    DecodeState state{};
    if (!Decode(&state, reinterpret_cast<const unsigned char*>(bytes.constData()),
                static_cast<unsigned long>(bytes.size())))
        return QImage();
    return state.image;
}

QPixmap PanelPicture(const char* name) {
    QFile file(QStringLiteral(":/pictures/%1.jpg").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) return QPixmap();
    return QPixmap::fromImage(DecodeJpeg(file.readAll()));
}

}  // namespace velto
