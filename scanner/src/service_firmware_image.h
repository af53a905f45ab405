// The firmware download's reading of names and versions: the product name
// from INQUIRY data, whether it is safe as a file name, and the x.yz
// version texts of the device and of an image.
#pragma once

#include <span>
#include <string>

#include "win/types.h"

namespace rt552c {

// INQUIRY bytes 16-31 without trailing blanks and NULs (up to the first NUL).
std::string ProductName(const BYTE* inquiry);
// Letters, digits, blanks, '-', '_' and '.' only, not empty, not only dots:
// nothing that names another folder or device.
bool SafeFileStem(const std::string& name);
// "x.yz" → x*100 + y*10 + z; a text whose second character is not '.',
// or one shorter than 4 characters, reads as 0.
int VersionNumber(const char* text, size_t size);
// The version text 16 bytes after the first place where the product name,
// less its last character, occurs (letter case ignored); 0 when it does not
// occur or its version text would run past the image.
int ImageVersion(std::span<const BYTE> image, const std::string& product);

}  // namespace rt552c
