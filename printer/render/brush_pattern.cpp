/*
 * Turns an 8 x 8 brush pattern or a numbered hatch into a one-bit tile at device resolution.
 * RealizePattern first looks the pattern up by its packed rows, then paints a 32 x 32 tile from
 * the hatch, the stretched source or a computed diagonal. When colours are given, Colour runs over
 * that finished tile and replaces each pixel by the halftoned grey of its palette entry. The
 * signature kept in the tile links the steps: it selects the drawing rule at 1200 dpi and later
 * the darkening and tile size in Colour.
 */
#include "brush_pattern.h"

namespace render {

namespace {

// One known pattern: rows 0-3 are packed in low and rows 4-7 in high, the first row of each four
// in the lowest byte. Different patterns may share a signature.
struct SignatureRow {
    std::uint32_t low;
    std::uint32_t high;
    int signature;
};

constexpr SignatureRow kSignatures[] = {
    {0x77BBDDEE, 0xEEDDBB77, 1}, {0xAADDAA77, 0xAADDAA77, 2},   {0xDD77DD77, 0xDD77DD77, 258},
    {0xE7DAAD7E, 0x7EADDAE7, 2}, {0xEEDDBB77, 0xEEDDBB77, 0},   {0xEFDFBF7F, 0xFEFDFBF7, 0},
    {0xFEFDFBF7, 0xEFDFBF7F, 1}, {0xFFDDFF77, 0xFFDDFF77, 257}, {0xFFF7FF7F, 0xFFF7FF7F, 256},
    {0xFFFFFF7F, 0xFFFFFFF7, 255},
};

// The values stay within 1-255 here and in the 24-wide table. With the test grey >= threshold, a
// grey of 0 therefore stays solid black and 255 solid white.
constexpr BYTE kThreshold16[16][16] = {
    {28, 93, 221, 253, 245, 213, 85, 21, 27, 95, 223, 255, 247, 215, 87, 23},
    {76, 125, 157, 205, 197, 149, 117, 67, 75, 127, 159, 207, 199, 151, 119, 68},
    {188, 140, 109, 61, 53, 101, 131, 179, 187, 139, 111, 63, 55, 103, 132, 180},
    {236, 172, 44, 13, 3, 35, 163, 227, 235, 171, 43, 15, 4, 36, 164, 228},
    {244, 212, 84, 20, 32, 91, 219, 251, 243, 211, 83, 19, 30, 92, 220, 252},
    {196, 148, 116, 72, 80, 123, 155, 203, 195, 147, 115, 70, 78, 124, 156, 204},
    {52, 100, 136, 184, 192, 144, 107, 59, 51, 99, 134, 182, 190, 142, 108, 60},
    {8, 40, 168, 232, 240, 176, 48, 11, 6, 38, 166, 230, 238, 174, 46, 12},
    {25, 96, 224, 255, 248, 216, 88, 24, 26, 94, 222, 254, 246, 214, 86, 22},
    {73, 128, 160, 208, 200, 152, 120, 66, 74, 126, 158, 206, 198, 150, 118, 65},
    {185, 137, 112, 64, 56, 104, 130, 178, 186, 138, 110, 62, 54, 102, 129, 177},
    {233, 169, 41, 16, 2, 34, 162, 226, 234, 170, 42, 14, 1, 33, 161, 225},
    {241, 209, 81, 17, 29, 90, 218, 250, 242, 210, 82, 18, 31, 89, 217, 249},
    {193, 145, 113, 69, 77, 122, 154, 202, 194, 146, 114, 71, 79, 121, 153, 201},
    {49, 97, 133, 181, 189, 141, 106, 58, 50, 98, 135, 183, 191, 143, 105, 57},
    {5, 37, 165, 229, 237, 173, 45, 10, 7, 39, 167, 231, 239, 175, 47, 9},
};

// Rows 12-23 are rows 0-11 with their halves exchanged.
constexpr BYTE kThreshold24[12][24] = {
    {8, 13, 42, 84, 197, 240, 254, 251, 236, 194, 81, 38, 9, 14, 43, 85, 198, 241, 255, 251, 237, 195, 81, 39},
    {29, 35, 56, 112, 169, 212, 233, 229, 208, 166, 109, 51, 30, 35, 57, 113, 170, 213, 234, 230, 209, 166, 110, 50},
    {72, 75, 105, 127, 141, 162, 190, 187, 158, 137, 122, 101, 73, 76, 106, 128, 142, 163, 191, 188, 159, 138, 121, 100},
    {178, 182, 153, 134, 120, 98, 70, 66, 95, 115, 129, 151, 179, 182, 154, 135, 120, 99, 71, 67, 96, 114, 128, 150},
    {220, 224, 203, 146, 91, 49, 27, 24, 44, 87, 143, 200, 221, 225, 204, 147, 92, 50, 28, 25, 43, 86, 143, 199},
    {242, 245, 217, 174, 61, 20, 5, 2, 16, 58, 172, 214, 243, 246, 218, 175, 62, 21, 4, 1, 15, 58, 171, 213},
    {252, 249, 235, 192, 79, 36, 11, 12, 41, 83, 197, 239, 253, 250, 236, 193, 80, 37, 10, 12, 40, 82, 196, 238},
    {231, 228, 206, 164, 107, 53, 32, 34, 55, 112, 168, 211, 232, 228, 207, 165, 108, 52, 31, 33, 54, 111, 167, 210},
    {189, 185, 157, 135, 124, 103, 74, 78, 104, 126, 140, 161, 189, 186, 158, 136, 123, 102, 73, 77, 104, 125, 139, 160},
    {68, 65, 93, 117, 131, 152, 181, 184, 156, 133, 119, 97, 69, 66, 94, 116, 130, 151, 180, 183, 155, 132, 118, 97},
    {26, 22, 46, 89, 145, 202, 223, 227, 205, 149, 90, 48, 27, 23, 45, 88, 144, 201, 222, 226, 205, 148, 89, 47},
    {7, 4, 18, 60, 174, 216, 244, 248, 220, 177, 64, 19, 6, 3, 17, 59, 173, 215, 243, 247, 219, 176, 63, 19},
};

// The predefined 1200-dpi patterns: a band of three black dots along the
// backward diagonal (signature 0), its mirror image (1), and both (2).
bool PredefinedBlack(int signature, int x, int y) {
    // Both tests expect x and y in 0-31 and wrap at the tile's edge, so that the band joins up
    // when the tile repeats: row 0 is black at x = 31, 0 and 1 backward, and at x = 30, 31 and 0
    // forward.
    const bool backward = ((x - y + 1) % 32 + 32) % 32 <= 2;
    const bool forward = ((31 - x) - y + 1 + 64) % 32 <= 2;
    return signature == 0 ? backward : signature == 1 ? forward : backward || forward;
}

// The stride comes from p.width, so the width must be final before the first pixel is written.
void SetPixel(RealizedPattern& p, DWORD x, DWORD y, bool white) {
    BYTE& b = p.bits[y * (p.width / 8) + x / 8];
    const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    b = white ? static_cast<BYTE>(b | bit) : static_cast<BYTE>(b & ~bit);
}

bool SourceWhite(const std::array<BYTE, 8>& rows, int x, int y) { return (rows[y % 8] >> (7 - x % 8)) & 1; }

void Colour(RealizedPattern& p, const std::array<ULONG, 2>& colours, int dpi) {
    const int sig = p.signature;
    const bool wide = dpi == 1200 && !(sig >= 256 && sig <= 258);
    int grey[2];
    for (int i = 0; i < 2; ++i) {
        grey[i] = Grey(colours[i]);
        // Signatures 255-258 scale a grey by 0.4 to 0.7: 200 under signature 256 becomes 100. A
        // grey of 255 is left alone so that white stays free of dots.
        if (!wide && sig >= 255 && sig <= 258 && grey[i] != 255)
            grey[i] = static_cast<int>(grey[i] * (0.4 + 0.1 * (sig - 255)));
    }
    // The copy is needed because the loop overwrites the bits it reads, and because widening
    // changes the stride from 4 to 12 bytes.
    const RealizedPattern source = p;
    // 96 is the smallest size that both the 32-pixel pattern and the 24-pixel threshold cell
    // divide, so the tile repeats without a seam; 96 rows of 12 bytes fill bits exactly.
    if (wide) p.width = p.height = 96;
    for (DWORD y = 0; y < p.height; ++y)
        for (DWORD x = 0; x < p.width; ++x) {
            const int g = grey[source.Pixel(x % 32, y % 32) ? 1 : 0];
            const int t = wide ? Threshold24(static_cast<int>(x % 24), static_cast<int>(y % 24))
                               : Threshold16(static_cast<int>(x % 16), static_cast<int>(y % 16));
            SetPixel(p, x, y, g >= t);
        }
}

}  // namespace

int PatternSignature(const std::array<BYTE, 8>& rows) {
    std::uint32_t low = 0, high = 0;
    // Rows go in from last to first, which leaves row 0 in the lowest byte: 7F BF DF EF F7 FB FD
    // FE gives low = EFDFBF7F and high = FEFDFBF7, signature 0.
    for (int i = 3; i >= 0; --i) {
        low = low << 8 | rows[static_cast<size_t>(i)];
        high = high << 8 | rows[static_cast<size_t>(i) + 4];
    }
    for (const SignatureRow& s : kSignatures)
        if (s.low == low && s.high == high) return s.signature;
    return kNoSignature;
}

std::array<BYTE, 8> Hatch8(int index) {
    switch (index) {
    case 0: return {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
    case 1: return {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7};
    case 2: return {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
    case 3: return {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
    case 4: return {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7};
    // Serves index 5 and also whatever lies outside 0-5, which RealizePattern passes for a pattern
    // brush and then does not read.
    default: return {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E};
    }
}

std::array<std::uint16_t, 16> Hatch16(int index) {
    std::array<std::uint16_t, 16> rows{};
    for (int r = 0; r < 16; ++r) {
        const bool horizontal = (index == 0 || index == 4) && r == 8;
        // Black pixels are gathered as 1 bits so that strokes can be joined with OR; the inversion
        // below gives the 0 = black form.
        std::uint16_t black = 0;
        if (horizontal) black = 0xFFFF;
        if (index == 1 || index == 4) black |= 0x8000 >> 8;
        if (index == 2 || index == 5) black |= static_cast<std::uint16_t>(0x8000 >> r);
        if (index == 3 || index == 5) black |= static_cast<std::uint16_t>(0x8000 >> (15 - r));
        rows[static_cast<size_t>(r)] = static_cast<std::uint16_t>(~black);
    }
    return rows;
}

int Threshold16(int x, int y) { return kThreshold16[y][x]; }

// x and y must lie in 0-23. Only the upper twelve rows are stored: (0, 12) reads row 0, column 12,
// which is 9.
int Threshold24(int x, int y) {
    if (y < 12) return kThreshold24[y][x];
    return kThreshold24[y - 12][(x + 12) % 24];
}

// The weights add up to 256, so the shift by 8 keeps the range: white gives 255, black 0 and pure
// red 76.
int Grey(ULONG c) {
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return (77 * r + 151 * g + 28 * b) >> 8;
}

RealizedPattern RealizePattern(const std::array<BYTE, 8>& rows, ULONG hatch, int dpi,
                               std::optional<std::array<ULONG, 2>> colours) {
    RealizedPattern p;
    const bool pattern = hatch >= static_cast<ULONG>(kHatchCount);
    // Hatches, and patterns at 300 dpi, keep kNoSignature, so Colour does not darken them.
    if (pattern && dpi != 300) p.signature = PatternSignature(rows);
    const int index = static_cast<int>(hatch);
    const auto h8 = Hatch8(index);
    const auto h16 = Hatch16(index);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool white;
            if (!pattern) {
                white = dpi == 300 ? SourceWhite(h8, x, y) : (h16[static_cast<size_t>(y % 16)] >> (15 - x % 16)) & 1;
            } else if (dpi == 300) {
                white = SourceWhite(rows, x, y);
            } else if (dpi == 600) {
                // A source pixel becomes 2 x 2 dots here and 4 x 4 at 1200 dpi, which keeps its
                // printed size equal to one dot at 300 dpi.
                white = SourceWhite(rows, x / 2, y / 2);
            } else if (p.signature <= 2) {
                // Signatures 0-2 are drawn afresh at full resolution, which gives smooth diagonals
                // instead of steps of four dots. kNoSignature lies above 2 and so falls through to
                // the stretched source.
                white = !PredefinedBlack(p.signature, x, y);
            } else {
                white = SourceWhite(rows, x / 4, y / 4);
            }
            SetPixel(p, static_cast<DWORD>(x), static_cast<DWORD>(y), white);
        }
    if (colours) Colour(p, *colours, dpi);
    return p;
}

}  // namespace render
