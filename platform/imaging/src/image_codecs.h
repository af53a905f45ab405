// The format writers and readers behind image_files.h.
#pragma once

#include <vector>

#include "imaging/image_files.h"
#include "imaging/output_file.h"

namespace plat::imaging {

// Rows handed to the row callback per call.
inline constexpr int kRowBlock = 64;

// 256 grey levels, black first.
std::vector<PaletteEntry> GreyPalette();

int SaveTiffFile(const PageImage& image, OutputFile& file, bool g4, const RowCallback& rows);
int SaveJpegFile(const PageImage& image, OutputFile& file, int qualityFactor, const RowCallback& rows);
int SaveBmpFile(const PageImage& image, OutputFile& file, const RowCallback& rows);

bool LoadTiff(std::vector<BYTE>& data, PageImage& image);
bool LoadJpeg(const std::vector<BYTE>& data, PageImage& image);
bool LoadBmp(const std::vector<BYTE>& data, PageImage& image);

}  // namespace plat::imaging
