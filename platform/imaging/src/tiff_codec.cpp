// TIFF files through libtiff's client I/O: the bytes go to an OutputFile (so
// the platform's file layer sees every write) or to memory (the G4 stream of
// a PDF page, and loading a file read whole).
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "image_codecs.h"
#include "imaging/output_file.h"

namespace plat::imaging {

namespace {

// The bytes behind a TIFF handle.
class TiffBytes {
public:
    virtual ~TiffBytes() = default;
    // Read and Write return the number of bytes moved, or -1 on failure, which is how libtiff
    // learns of an error; Seek returns the new absolute position.
    virtual tmsize_t Read(void* data, tmsize_t size) = 0;
    virtual tmsize_t Write(const void* data, tmsize_t size) = 0;
    virtual toff_t Seek(toff_t offset, int whence) = 0;
    virtual toff_t Size() = 0;
};

// Borrows the OutputFile and turns its true/false results into the counts and -1 that libtiff
// expects. The file must outlive the TIFF handle, since closing the handle can still write.
class FileBytes final : public TiffBytes {
public:
    explicit FileBytes(OutputFile& file) : file_(file) {}
    tmsize_t Read(void* data, tmsize_t size) override {
        std::size_t got = 0;
        return file_.Read(data, std::size_t(size), got) ? tmsize_t(got) : -1;
    }
    tmsize_t Write(const void* data, tmsize_t size) override {
        return file_.Write(data, std::size_t(size)) ? size : -1;
    }
    toff_t Seek(toff_t offset, int whence) override {
        // toff_t is unsigned, so a backward seek arrives as a huge number and comes out right
        // through wraparound: base 100 with an offset of -10 gives 90. SEEK_SET takes base 0.
        toff_t base = whence == SEEK_CUR ? file_.Position() : whence == SEEK_END ? file_.Size() : 0;
        return file_.Seek(base + offset) ? file_.Position() : toff_t(-1);
    }
    toff_t Size() override { return file_.Size(); }

private:
    OutputFile& file_;
};

// Works on the caller's vector, not a copy, so what libtiff writes is there for the caller once
// the handle is closed. The position belongs to this object: a second MemoryBytes on the same
// vector starts again at 0.
class MemoryBytes final : public TiffBytes {
public:
    explicit MemoryBytes(std::vector<BYTE>& bytes) : bytes_(bytes) {}
    tmsize_t Read(void* data, tmsize_t size) override {
        // The first test keeps the subtraction from wrapping when a seek has gone past the end.
        // With 10 bytes and position 8, a request for 4 gives 2, and the next one gives 0.
        const std::size_t n = position_ >= bytes_.size() ? 0 : std::min(std::size_t(size), bytes_.size() - position_);
        std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        return tmsize_t(n);
    }
    tmsize_t Write(const void* data, tmsize_t size) override {
        // Grows only by what sticks out: with 100 bytes and position 96, writing 8 makes 104. A
        // write inside the data overwrites in place, which libtiff needs when it goes back to fill
        // in the directory offset.
        if (position_ + std::size_t(size) > bytes_.size()) bytes_.resize(position_ + std::size_t(size));
        std::memcpy(bytes_.data() + position_, data, std::size_t(size));
        position_ += std::size_t(size);
        return size;
    }
    toff_t Seek(toff_t offset, int whence) override {
        const std::size_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? bytes_.size() : 0;
        // Seeking past the end changes no size; a later Write fills the gap with zeros through
        // resize.
        position_ = base + std::size_t(offset);
        return position_;
    }
    toff_t Size() override { return bytes_.size(); }

private:
    std::vector<BYTE>& bytes_;
    std::size_t position_ = 0;
};

// The handle is the pointer that Open passed. It was a TiffBytes pointer when it became void, so
// it must be cast back to exactly that type and not to a derived class.
tmsize_t ReadProc(thandle_t h, void* data, tmsize_t size) { return static_cast<TiffBytes*>(h)->Read(data, size); }
tmsize_t WriteProc(thandle_t h, void* data, tmsize_t size) { return static_cast<TiffBytes*>(h)->Write(data, size); }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) { return static_cast<TiffBytes*>(h)->Seek(offset, whence); }
// Nothing to close here: the callers own the bytes and still use them after TIFFClose.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffBytes*>(h)->Size(); }
// Zero tells libtiff that the data cannot be mapped, so it reads through ReadProc instead.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages go nowhere: every failure is seen in a result.
void QuietHandler(const char*, const char*, va_list) {}

// Returns null on failure. The handle keeps the address of `bytes`, which must therefore live
// until TIFFClose. The two handlers are process-wide in libtiff, and "page" is just the name it
// would use in messages.
TIFF* Open(TiffBytes& bytes, const char* mode) {
    TIFFSetErrorHandler(QuietHandler);
    TIFFSetWarningHandler(QuietHandler);
    return TIFFClientOpen("page", mode, &bytes, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                          UnmapProc);
}

// Writes the tags and rows; one strip, so a G4 page is one stream.
int WriteTiff(TIFF* tif, const PageImage& image, bool g4, const RowCallback& rows) {
    // The caller opens and closes the handle; each early return here leaves it open.
    const int bits = image.BitsPerPixel();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.Height()));
    // A 24-bit page becomes three samples of 8 bits, an 8-bit page one of 8, a 1-bit page one of
    // 1.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 1 ? 1 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bits == 24 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    uint16_t photometric = bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // The bits are written as they are and this tag gives their meaning. A first palette entry
    // with red 0 means that clear bits are black; any other entry, or no palette, means that they
    // are white.
    if (bits == 1) photometric = image.Palette().size() >= 1 && image.Palette()[0].red == 0 ? PHOTOMETRIC_MINISBLACK
                                                                                         : PHOTOMETRIC_MINISWHITE;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(image.Height()));
    if (image.XResolution > 0 && image.YResolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(image.XResolution));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(image.YResolution));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // TIFFWriteScanline takes a non-const pointer and the page is const, so each row goes through
    // this buffer. It holds the full stored row, while libtiff takes only the scanline's own bytes
    // from it.
    std::vector<BYTE> row(std::size_t(image.BytesPerLine()));
    for (int y = 0; y < image.Height(); y += kRowBlock) {
        const int count = std::min(kRowBlock, image.Height() - y);
        // Asked before each block is written, with its first row and row count; 0 stops the save.
        // The last block may be shorter.
        if (rows && rows(y, count) == 0) return kSaveStopped;
        for (int r = y; r < y + count; ++r) {
            std::memcpy(row.data(), image.Row(r), row.size());
            // Rows must go in from top to bottom, because G4 codes each one against the row above.
            if (TIFFWriteScanline(tif, row.data(), uint32_t(r), 0) < 0) return kSaveWriteFailed;
        }
    }
    return TIFFWriteDirectory(tif) ? kSaveOk : kSaveWriteFailed;
}

}  // namespace

int SaveTiffFile(const PageImage& image, OutputFile& file, bool g4, const RowCallback& rows) {
    FileBytes bytes(file);
    TIFF* tif = Open(bytes, "w");
    if (tif == nullptr) return kSaveWriteFailed;
    int result = WriteTiff(tif, image, g4, rows);
    // TIFFClose may still flush data and returns no result, so a late write error shows only in
    // file.Failed(), which has to be asked afterwards. A stopped save keeps its own result.
    TIFFClose(tif);
    if (result == kSaveOk && file.Failed()) result = kSaveWriteFailed;
    return result;
}

// Lets libtiff write a whole TIFF into memory, then opens it again and lifts out the raw strip. An
// empty result stands for an empty page, a depth other than 1 bit, or any failure on the way.
std::vector<BYTE> EncodeG4(const PageImage& image) {
    if (image.Empty() || image.BitsPerPixel() != 1) return {};
    std::vector<BYTE> tiffBytes;
    MemoryBytes bytes(tiffBytes);
    TIFF* tif = Open(bytes, "w");
    if (tif == nullptr) return {};
    PageImage plain;
    // The stream a PDF reader decodes with /BlackIs1 false: a set bit black.
    const PageImage* source = &image;
    if (!image.Palette().empty() && image.Palette()[0].red == 0) {
        // The copy has the same bytes per line as the page, so both can be walked as one flat run
        // of bytes. Its white-first palette makes WriteTiff tag it as min-is-white.
        if (!plain.Create(image.Width(), image.Height(), 1, image.BytesPerLine(), {{255, 255, 255}, {0, 0, 0}})) {
            TIFFClose(tif);
            return {};
        }
        for (std::size_t i = 0; i < image.Size(); ++i) plain.Bits()[i] = BYTE(~image.Bits()[i]);
        source = &plain;
    }
    const int result = WriteTiff(tif, *source, true, {});
    // The directory and strip sizes are complete in tiffBytes only after the close, so rereading
    // has to wait for it.
    TIFFClose(tif);
    if (result != kSaveOk) return {};

    MemoryBytes reread(tiffBytes);
    TIFF* in = Open(reread, "r");
    if (in == nullptr) return {};
    std::vector<BYTE> stream;
    // Points into libtiff's own memory, one size per strip, and is gone after TIFFClose.
    uint64_t* sizes = nullptr;
    if (TIFFNumberOfStrips(in) == 1 && TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes != nullptr) {
        stream.resize(std::size_t(sizes[0]));
        // Copies the compressed bytes without decoding them; a short read gives an empty stream
        // instead of a cut one.
        if (TIFFReadRawStrip(in, 0, stream.data(), tmsize_t(stream.size())) != tmsize_t(stream.size())) stream.clear();
    }
    TIFFClose(in);
    return stream;
}

// Accepts 1-bit, 8-bit grey with 0 as black, and interleaved 8-bit RGB. Any other layout leaves
// depth at 0 and is refused. The vector is non-const only because MemoryBytes can also write.
bool LoadTiff(std::vector<BYTE>& data, PageImage& image) {
    MemoryBytes bytes(data);
    TIFF* tif = Open(bytes, "r");
    if (tif == nullptr) return false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getters supply the TIFF default when a file omits the tag. Photometric has no
    // such default, so a missing tag leaves the min-is-white set above.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    int depth = 0;
    std::vector<PaletteEntry> palette;
    if (bits == 1 && samples == 1) {
        depth = 1;
        // Line art is always handed out with a set bit black; rows stored the other way round are
        // inverted as they are read.
        palette = {{255, 255, 255}, {0, 0, 0}};
    } else if (bits == 8 && samples == 1 && photometric == PHOTOMETRIC_MINISBLACK) {
        depth = 8;
        for (int i = 0; i < 256; ++i) palette.push_back({BYTE(i), BYTE(i), BYTE(i)});
    } else if (bits == 8 && samples == 3 && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG) {
        depth = 24;
    }
    const int lineBytes = int((std::size_t(width) * std::size_t(depth) + 7) / 8);
    // The order of the tests matters: the size limits come before Create, and the scanline size
    // must equal lineBytes because TIFFReadScanline fills that many bytes of the row. A 203-pixel
    // 1-bit row has 26 bytes and is stored in 28.
    bool ok = depth != 0 && width > 0 && height > 0 && width < (1u << 20) && height < (1u << 20) &&
              TIFFScanlineSize(tif) == lineBytes && image.Create(int(width), int(height), depth, (lineBytes + 3) & ~3, palette);
    for (uint32_t y = 0; ok && y < height; ++y) {
        ok = TIFFReadScanline(tif, image.Row(int(y)), y, 0) >= 0;
        if (ok && depth == 1 && photometric == PHOTOMETRIC_MINISBLACK)
            for (int i = 0; i < lineBytes; ++i) image.Row(int(y))[i] = BYTE(~image.Row(int(y))[i]);
    }
    if (ok) {
        float x = 0, yres = 0;
        // Adding a half rounds to the nearest whole number, so 299.99 becomes 300 and not 299.
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x)) image.XResolution = int(x + 0.5f);
        if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) image.YResolution = int(yres + 0.5f);
    }
    TIFFClose(tif);
    // A failure halfway through the rows must not leave a partly filled page with the caller.
    if (!ok) image.Free();
    return ok;
}

}  // namespace plat::imaging
