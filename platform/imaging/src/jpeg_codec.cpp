// JPEG (JFIF) through libjpeg-turbo: a destination manager that writes to an
// OutputFile, the library's memory destination for PDF pages, and loading
// from memory. libjpeg's fatal errors come back through longjmp, so the
// functions that call it hold no objects with destructors.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "image_codecs.h"

namespace plat::imaging {

namespace {

// `manager` must stay the first member: ErrorExit gets only the library's pointer to it and casts
// that back to the whole struct to reach `jump`.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return. The jump lands in the setjmp of CompressRows or
// DecompressInto, whose callers then destroy the codec object.
[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void NoMessage(j_common_ptr) {}

// Runs before jpeg_create_compress or jpeg_create_decompress, which already report their errors
// through `err`. `error` has to outlive the codec object.
void InstallErrors(jpeg_common_struct* info, JpegError& error) {
    info->err = jpeg_std_error(&error.manager);
    error.manager.error_exit = ErrorExit;
    error.manager.output_message = NoMessage;
}

constexpr std::size_t kDestinationBuffer = 64 * 1024;

// Reached by a cast from info->dest, so `manager` must stay first here too. `file` is borrowed
// from the caller of SaveJpegFile.
struct FileDestination {
    jpeg_destination_mgr manager;
    OutputFile* file;
    JOCTET buffer[kDestinationBuffer];
};

// The library calls this when compression starts; EmptyBuffer calls it again to hand the whole
// buffer back after writing it out.
void InitDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<FileDestination*>(info->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kDestinationBuffer;
}

// A refused write sticks in the OutputFile; the rest is dropped and the save
// reports the failure at its end.
boolean EmptyBuffer(j_compress_ptr info) {
    auto* d = reinterpret_cast<FileDestination*>(info->dest);
    // The full buffer is written whatever free_in_buffer says: libjpeg calls this only when the
    // buffer is full and does not keep that count current at this point.
    d->file->Write(d->buffer, kDestinationBuffer);
    InitDestination(info);
    return TRUE;
}

// Called from jpeg_finish_compress to write the partly filled last buffer. With 1000 bytes free,
// 65536 - 1000 = 64536 bytes go out. An aborted compression does not come here.
void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<FileDestination*>(info->dest);
    d->file->Write(d->buffer, kDestinationBuffer - d->manager.free_in_buffer);
}

// The rows of `image` into a started compressor; false when the callback stopped.
int CompressRows(jpeg_compress_struct& info, JpegError& error, const PageImage& image, int qualityFactor,
                 const RowCallback* rows) {
    // An error raised by any library call below returns here a second time with 1. Cleanup is left
    // to the caller, which owns `info`.
    if (setjmp(error.jump)) return kSaveEncodeFailed;
    info.image_width = JDIMENSION(image.Width());
    info.image_height = JDIMENSION(image.Height());
    info.input_components = image.BitsPerPixel() == 24 ? 3 : 1;
    info.in_color_space = image.BitsPerPixel() == 24 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space set beforehand, and overwrites quality, DCT method and density, so
    // those are set after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, JpegQualityForFactor(qualityFactor), TRUE);
    // The fast integer DCT: at the qualities used here its error lies well
    // below the quantisation's, and it saves a good part of each page's time.
    info.dct_method = JDCT_IFAST;
    if (image.XResolution > 0 && image.YResolution > 0) {
        info.density_unit = 1;  // dots per inch
        info.X_density = UINT16(std::min(image.XResolution, 65535));
        info.Y_density = UINT16(std::min(image.YResolution, 65535));
    }
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < image.Height(); y += kRowBlock) {
        const int count = std::min(kRowBlock, image.Height() - y);
        // The callback is asked before each block is read, and 0 stops the save. A page of 150
        // rows gives (0, 64), (64, 64) and (128, 22).
        if (rows != nullptr && *rows && (*rows)(y, count) == 0) {
            jpeg_abort_compress(&info);
            return kSaveStopped;
        }
        for (int r = y; r < y + count; ++r) {
            JSAMPROW row = const_cast<JSAMPROW>(image.Row(r));
            // The count returned can be ignored: neither destination suspends, so the one row
            // offered is taken.
            jpeg_write_scanlines(&info, &row, 1);
        }
    }
    jpeg_finish_compress(&info);
    return kSaveOk;
}

bool JpegDepth(const PageImage& image) {
    return !image.Empty() && (image.BitsPerPixel() == 8 || image.BitsPerPixel() == 24);
}

// Fills `image` and returns 1, or returns 0 on failure, when `image` may be partly filled;
// LoadJpeg then frees it.
int DecompressInto(jpeg_decompress_struct& info, JpegError& error, const std::vector<BYTE>& data, PageImage& image) {
    if (setjmp(error.jump)) return 0;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return 0;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // This has to lie between the header, which sets a default output space, and
    // jpeg_start_decompress, which fixes the conversion. Grey files stay at one byte per pixel;
    // others are asked for as RGB, and a conversion the library lacks ends in the error jump.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int depth = grey ? 8 : 24;
    const int lineBytes = int(info.output_width) * (grey ? 1 : 3);
    if (!image.Create(int(info.output_width), int(info.output_height), depth, (lineBytes + 3) & ~3,
                      grey ? GreyPalette() : std::vector<PaletteEntry>{}))
        return 0;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.Row(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per cm gives 299.72 + 0.5, cut
    // to 300. With any other unit the numbers are only an aspect ratio, and the image's resolution
    // is left alone.
    if (info.density_unit == 1) {
        image.XResolution = info.X_density;
        image.YResolution = info.Y_density;
    } else if (info.density_unit == 2) {
        image.XResolution = int(info.X_density * 2.54 + 0.5);
        image.YResolution = int(info.Y_density * 2.54 + 0.5);
    }
    jpeg_finish_decompress(&info);
    return 1;
}

}  // namespace

// A larger factor means stronger compression. 2 gives 97, 25 gives 100 - 37 = 63, and from 64 on
// the result stays at 5; zero or less selects 75.
int JpegQualityForFactor(int factor) {
    if (factor <= 0) return 75;
    return std::clamp(100 - factor * 3 / 2, 5, 100);
}

// Leaves `file` uncommitted whatever the result; SaveImage commits it only on kSaveOk.
int SaveJpegFile(const PageImage& image, OutputFile& file, int qualityFactor, const RowCallback& rows) {
    if (!JpegDepth(image)) return kSaveBadImage;
    jpeg_compress_struct info{};
    JpegError error{};
    InstallErrors(reinterpret_cast<jpeg_common_struct*>(&info), error);
    jpeg_create_compress(&info);
    auto* destination = static_cast<FileDestination*>(std::calloc(1, sizeof(FileDestination)));
    if (destination == nullptr) {
        jpeg_destroy_compress(&info);
        return kSaveEncodeFailed;
    }
    destination->manager.init_destination = InitDestination;
    destination->manager.empty_output_buffer = EmptyBuffer;
    destination->manager.term_destination = TermDestination;
    destination->file = &file;
    info.dest = &destination->manager;
    int result = CompressRows(info, error, image, qualityFactor, &rows);
    jpeg_destroy_compress(&info);
    std::free(destination);
    // EmptyBuffer tells the library that all went well even after a refused write, so a disk error
    // shows up only in this check.
    if (result == kSaveOk && file.Failed()) result = kSaveWriteFailed;
    return result;
}

// An empty vector means failure or an unsuitable depth. There is no row callback, so the encoding
// cannot be stopped midway.
std::vector<BYTE> EncodeJpeg(const PageImage& image, int qualityFactor) {
    if (!JpegDepth(image)) return {};
    jpeg_compress_struct info{};
    JpegError error{};
    InstallErrors(reinterpret_cast<jpeg_common_struct*>(&info), error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, the library allocates one with malloc and leaves it to the caller,
    // hence the std::free below, which also accepts null.
    jpeg_mem_dest(&info, &buffer, &size);
    const int result = CompressRows(info, error, image, qualityFactor, nullptr);
    jpeg_destroy_compress(&info);
    std::vector<BYTE> stream;
    if (result == kSaveOk && buffer != nullptr) stream.assign(buffer, buffer + size);
    std::free(buffer);
    return stream;
}

bool LoadJpeg(const std::vector<BYTE>& data, PageImage& image) {
    jpeg_decompress_struct info{};
    JpegError error{};
    InstallErrors(reinterpret_cast<jpeg_common_struct*>(&info), error);
    jpeg_create_decompress(&info);
    const int ok = DecompressInto(info, error, data, image);
    jpeg_destroy_decompress(&info);
    if (!ok) image.Free();
    return ok != 0;
}

}  // namespace plat::imaging
