// The simulated printer's reader of the printer stream: checks every rule of
// the stream (PJL prologue and epilogue, packet lengths and checksums, the
// 32-byte slot grid with zero padding, band header fields, the page sum, page
// numbers, the raster end marker) and decodes each page's JBIG raster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mfpsim::print {

// A broken rule: where (byte offset from the start of the stream) and which.
struct Violation {
    std::size_t offset = 0;
    std::string rule;
};

struct PageReport {
    // page header packet 0x12
    std::uint8_t paperCode = 0;
    std::uint8_t mediaCode = 0;
    std::uint8_t xDpiTenths = 0;  // x dpi / 10
    std::uint8_t yDpiTenths = 0;
    std::uint8_t trayCode = 0;
    std::uint8_t feedFlags = 0;
    std::uint16_t copies = 0;
    std::uint16_t offsetX = 0;
    std::uint16_t offsetY = 0;
    std::uint16_t pageNumber = 0;
    // custom size packet 0x13
    std::uint16_t paperWidthDots = 0;
    std::uint16_t paperLengthDots = 0;
    std::uint16_t printableWidth = 0;
    std::uint16_t printableHeight = 0;
    // band header packet 0x0C
    std::uint8_t compression = 0;
    std::uint16_t rasterWidth = 0;
    std::uint16_t rasterHeight = 0;
    std::uint16_t paddedWidth = 0;
    std::uint16_t linesPerBlock = 0;
    std::uint32_t firstBlockLength = 0;
    // raster
    std::vector<std::vector<std::uint8_t>> blocks;  // each compressed block as sent
    std::size_t blockCount = 0;                     // stays when the blocks are dropped
    std::uint16_t pageSum = 0;
    std::uint32_t dotCount = 0;        // as the dot count packet reports it
    std::uint64_t decodedBlack = 0;    // black pixels of the decoded raster
    std::vector<std::uint8_t> bitmap;  // decoded rows, paddedWidth / 8 bytes each
    std::string pbmFile;               // where the decoded page was written, if asked
    bool duplexPauseBefore = false;    // a manual-duplex pause came before this page
};

struct JobReport {
    std::size_t firmwareBytes = 0;  // raw data block before the PJL prologue
    std::uint8_t jobFlags = 0;
    std::uint8_t tonerSave = 0;
    std::uint8_t density = 0;
    std::vector<PageReport> pages;
    int duplexPauses = 0;
    bool complete = false;           // the job end and PJL epilogue were read
    bool refused = false;            // a port refused it: too long without a job end
    std::size_t length = 0;          // bytes of the job, firmware block included
    std::optional<Violation> error;  // the first broken rule; reading stops there
};

struct CheckOptions {
    // When set, each decoded page is written there as a PBM file named
    // "<prefix>page<N>.pbm" (N from 1 in stream order).
    std::filesystem::path pbmFolder;
    std::string pbmPrefix;
    // False: each page's compressed blocks and decoded rows are dropped once
    // the page is counted and written, so that a long job's report stays small.
    bool keepRaster = true;
};

// Reads one job from the start of the bytes.
JobReport CheckJob(std::span<const std::uint8_t> stream, const CheckOptions& options = {});

// The length of the first whole job in the bytes (up to and including the PJL
// epilogue), or nothing while it is not all there.
std::optional<std::size_t> WholeJobLength(std::span<const std::uint8_t> stream);

// WholeJobLength for bytes that arrive in pieces: between two calls the bytes
// only grow at their end (or lose whole jobs at their front, told by Drop), so
// each search resumes where the last one stopped and every byte is looked at
// about once however many pieces a job comes in.
class JobEndFinder {
public:
    std::optional<std::size_t> Find(std::span<const std::uint8_t> bytes);
    // The first `count` bytes were taken away.
    void Drop(std::size_t count) { searched_ = searched_ > count ? searched_ - count : 0; }

private:
    std::size_t searched_ = 0;  // no job end starts before this byte
};

// A short text of the report: one line for the job, one per page.
std::string Describe(const JobReport& job);

// Writes a 1-bit raster as a binary PBM (1 = black).
bool WritePbm(const std::filesystem::path& file, const std::vector<std::uint8_t>& rows, std::uint32_t width,
              std::uint32_t height);

}  // namespace mfpsim::print
