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
    // A port's job ended short of its pages: how ("cancel sequence", "vendor
    // set command", "device id query", "cancel key"); empty when not cancelled.
    std::string cancelled;
    bool pageCut = false;            // a page begun when the job was cancelled was dropped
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
    // When set, a job is numbered once its prologue is found: the prefix
    // becomes "job<N>-" with N one more than the count, which goes up.
    int* jobCounter = nullptr;
};

// Reads one job from the start of the bytes (a stream file: every rule holds).
JobReport CheckJob(std::span<const std::uint8_t> stream, const CheckOptions& options = {});

// Reads one job page by page while its bytes arrive; CheckJob is this reader
// over bytes that are all there. On a port (`port` set) the language
// monitor's own bytes between the stream's packets are taken as they come:
// zero bytes between packets are skipped and each packet starts the slot
// grid afresh (pads and probes shift it), the continue packet 0x1E is
// counted, and the cancel sequence (the page-end marker or the job-not-ended
// packet 0x16, then the PJL end) ends the job; a page it cuts, also in
// mid-stripe, is dropped.
class JobReader {
public:
    JobReader(bool port, CheckOptions options);

    // Reads on in the job's bytes, given from the job's first byte; between
    // calls they only grow at the end. `more`: further bytes may come.
    void Read(std::span<const std::uint8_t> bytes, bool more);

    bool Done() const { return done_; }
    // Pages read whole so far, and whether the bytes end inside a page.
    std::size_t Pages() const { return report_.pages.size(); }
    bool InPage() const { return inPage_; }
    // Where the next page (or the job end) begins; bytes before it are read.
    std::size_t Resume() const { return resume_; }
    bool Started() const { return started_; }
    // Continue packets seen so far.
    int Continues() const { return continues_; }
    // Once done: the bytes of the job up to and including its PJL end.
    std::size_t Consumed() const { return consumed_; }
    const JobReport& Report() const { return report_; }
    JobReport& Report() { return report_; }
    // Ends the job where its bytes stand (the device cancelled it): the pages
    // read are kept, one begun is dropped.
    void Cut(std::string how);

private:
    void Finish(std::size_t consumed);

    bool port_;
    CheckOptions options_;
    JobReport report_;
    bool started_ = false;       // prologue and job start read
    std::size_t grid_ = 0;       // first PJL byte
    std::optional<std::size_t> prologueAt_;
    std::size_t prologueSearched_ = 0;  // no prologue starts before this byte
    std::size_t resume_ = 0;     // where the next page (or the job end) begins
    bool pause_ = false;         // a manual-duplex pause came after the last page
    bool inPage_ = false;
    int continues_ = 0;
    std::size_t continueSeen_ = 0;  // continue packets before this byte are counted
    bool done_ = false;
    std::size_t consumed_ = 0;
};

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
