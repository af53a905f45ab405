/*
 * Pulls input lines out of the reader's ring and turns them into output lines in the caller's
 * buffer. Read drives the work: NextInputLine picks the next line of the current side, from the
 * kept-aside blocks first and then from the ring. With rescaling, PrepareLine builds one
 * horizontally scaled line, which Read then feeds to the vertical scaler; without it, lines are
 * delivered directly, in bulk where possible. Progress is held in members, so a scan can be read
 * in calls of differing sizes. Prepare has to succeed before the first Read.
 */
#include "scan_consumer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rt552c {

namespace {
constexpr BYTE kLineArtThreshold = 127;
}

bool ScanConsumer::Prepare(const ScanSettings& s, bool batch) {
    // The settings are kept by address, not copied, so they must stay in place and unchanged while
    // lines are read.
    s_ = &s;
    batch_ = batch;
    haveBlock_ = false;
    deferred_.clear();
    lineInBlock_ = side_ = delivered_ = feedsLeft_ = inputSeen_ = pendingSide_ = 0;
    // At least 1, as depths below 8 bits would divide to 0; 24 bits give 3 and 48 give 6.
    bytesPerPixel_ = std::max<DWORD>(s.copy.BitsPerPixel / 8, 1);
    // With substitution the prepared lines are fed several times over, so the scaler has to expect
    // the replicated line count, not the window's.
    scalerInput_ = s.substituted ? s.geometry.lines : s.windowLines;
    try {
        if (s.rescale) {
            lineBuffer_.assign(s.requestedBytesPerLine + 100, 0);
            if (s.substituted) replicationBuffer_.assign(std::size_t{s.geometry.bytesPerLine} + 100, 0);
            if (s.lineArtRecord.active) lineArtBuffer_.assign(s.requestedBytesPerLine + 100, 0);
            if (!scaler_.Init(scalerInput_, s.requestedLines, s.requestedBytesPerLine)) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ScanConsumer::NextPage() { StartSide(side_ + 1); }

// Resets the counts of one side and restarts the vertical scaler. The held block and the
// kept-aside blocks are left alone, because they may already contain lines of the side being
// started.
void ScanConsumer::StartSide(DWORD side) {
    side_ = side;
    delivered_ = 0;
    feedsLeft_ = 0;
    inputSeen_ = 0;
    if (s_->rescale) scaler_.Init(scalerInput_, s_->requestedLines, s_->requestedBytesPerLine);
}

ScanConsumer::Input ScanConsumer::NextInputLine(ScanReader& reader, const BYTE** line) {
    const DWORD lineBytes = s_->windowBytesPerLine;
    for (;;) {
        // Kept-aside blocks arrived before whatever the ring holds now, so they go first. An entry
        // that is used up or belongs to a finished side is removed on a later pass, which keeps
        // the returned line pointer valid until the next call.
        if (!deferred_.empty() && deferred_.front().side <= side_) {
            Deferred& d = deferred_.front();
            if (d.side == side_ && d.next < d.count) {
                *line = d.lines.data() + std::size_t{d.next++} * lineBytes;
                ++inputSeen_;
                return Input::Line;
            }
            deferred_.pop_front();
            continue;
        }
        if (haveBlock_ && lineInBlock_ < block_.lines) {
            // What is left of a page the caller has finished is dropped.
            if (block_.side < side_) {
                lineInBlock_ = block_.lines;
                continue;
            }
            if (block_.side > side_) {
                // Example with 250 lines a side and 100 a slot, interleaved: back blocks met after
                // 100 and 200 front lines are copied aside, the one met after 250 ends the side.
                // Copying lets the slot go back; the ring is freed in order, so holding it would
                // keep the front blocks behind it out of reach.
                if (inputSeen_ < s_->windowLines) {
                    // This side has lines still to come: keep the block for later.
                    const BYTE* from = block_.data + std::size_t{lineInBlock_} * lineBytes;
                    const DWORD count = block_.lines - lineInBlock_;
                    deferred_.push_back(
                        Deferred{block_.side, count, 0, std::vector<BYTE>(from, from + std::size_t{count} * lineBytes)});
                    lineInBlock_ = block_.lines;
                    continue;
                }
                // The block stays held and its position unchanged, so its lines come out once the
                // caller has moved to that side.
                pendingSide_ = block_.side;
                return Input::SideEnd;
            }
            *line = block_.data + std::size_t{lineInBlock_++} * lineBytes;
            ++inputSeen_;
            return Input::Line;
        }
        // A slot is given back when the line after its last is asked for, not sooner, since the
        // caller may still be using that last line in place.
        if (haveBlock_) {
            reader.Release();
            haveBlock_ = false;
        }
        switch (reader.Take(block_)) {
        case ScanReader::Next::Block:
            haveBlock_ = true;
            lineInBlock_ = 0;
            break;
        case ScanReader::Next::End:
            // The reader has ended, but a later side may still wait among the kept-aside blocks;
            // the scan is over only when none is left.
            if (deferred_.empty()) return Input::End;
            pendingSide_ = deferred_.front().side;
            return Input::SideEnd;
        case ScanReader::Next::Failed: return Input::Failed;
        }
    }
}

void ScanConsumer::PrepareLine(const BYTE* line) {
    const ScanSettings& s = *s_;
    const DWORD bpp = bytesPerPixel_;
    const BYTE* source = line;
    DWORD pixels = s.windowPixels;
    if (s.substituted) {
        ReplicatePixels(replicationBuffer_.data(), line, s.windowPixels, s.geometry.pixels, s.Replication(), bpp,
                        s.copy.ImageType == 2);
        source = replicationBuffer_.data();
        pixels = s.geometry.pixels;
    }
    // At least one pixel is left to scale: with 100 pixels, a crop of 120 becomes 99.
    DWORD crop = std::min(s.crop, pixels > 0 ? pixels - 1 : 0);
    // A feeder line loses the crop at its end, any other at its start.
    if (!s.Feeder()) source += std::size_t{crop} * bpp;
    ScaleLineHorizontal(lineBuffer_.data(), source, bpp, s.requestedPixels, pixels - crop);
    // Feeding the same line again replicates it vertically, to match the widening done by
    // ReplicatePixels.
    feedsLeft_ = s.substituted ? s.Replication() : 1;
}

void ScanConsumer::Deliver(BYTE* out, const BYTE* line) {
    if (s_->lineArtRecord.active) ThresholdLine(out, line, kLineArtThreshold, s_->lineArtRecord.pixels);
    else std::memcpy(out, line, s_->requestedBytesPerLine);
}

bool ScanConsumer::Read(ScanReader& reader, BYTE* buffer, DWORD count) {
    const ScanSettings& s = *s_;
    const DWORD outBytes = s.OutputLineBytes();
    if (outBytes == 0) return true;
    // A remainder is dropped: 1000 bytes with 300-byte output lines ask for 3 lines.
    DWORD wanted = count / outBytes;
    while (wanted > 0) {
        // A full side ends a batch read at once. Otherwise the loop goes on taking and dropping
        // input until the next side or the end turns up.
        const bool sideFull = delivered_ >= s.requestedLines;
        if (sideFull && batch_) return true;
        // Feeds still owed come before new input. The count outlives the call, so a read that
        // filled its buffer between two feeds resumes there. A feed that completes no output line
        // uses up none of the caller's space.
        if (s.rescale && feedsLeft_ > 0 && !sideFull) {
            BYTE* target = s.lineArtRecord.active ? lineArtBuffer_.data() : buffer;
            --feedsLeft_;
            if (scaler_.Feed(target, lineBuffer_.data())) {
                if (s.lineArtRecord.active) Deliver(buffer, target);
                buffer += outBytes;
                --wanted;
                ++delivered_;
            }
            continue;
        }
        const BYTE* line = nullptr;
        switch (NextInputLine(reader, &line)) {
        case Input::End: return true;
        case Input::Failed: return false;
        case Input::SideEnd:
            if (batch_) return true;
            StartSide(pendingSide_);
            continue;
        case Input::Line: break;
        }
        // Lines past the side's requested count are dropped.
        if (sideFull) continue;
        if (s.rescale) {
            PrepareLine(line);
            continue;
        }
        // Straight from the ring: as many lines of this block as fit.
        Deliver(buffer, line);
        buffer += outBytes;
        --wanted;
        ++delivered_;
        // Further lines of the same block go in one piece; a kept-aside line
        // goes alone.
        const bool fromBlock = haveBlock_ && block_.side == side_ && lineInBlock_ > 0 &&
                               line == block_.data + std::size_t{lineInBlock_ - 1} * s.windowBytesPerLine;
        // The smallest limit wins: 50 lines left in the block, 20 wanted and 30 missing from the
        // side give 20.
        DWORD more = fromBlock ? std::min({block_.lines - lineInBlock_, wanted, s.requestedLines - delivered_}) : 0;
        if (!s.lineArtRecord.active && s.windowBytesPerLine == outBytes) {
            std::memcpy(buffer, block_.data + std::size_t{lineInBlock_} * s.windowBytesPerLine,
                        std::size_t{more} * outBytes);
            buffer += std::size_t{more} * outBytes;
        } else {
            for (DWORD k = 0; k < more; ++k, buffer += outBytes)
                Deliver(buffer, block_.data + std::size_t{lineInBlock_ + k} * s.windowBytesPerLine);
        }
        // These lines bypassed NextInputLine, so its counts are moved on here. A stale inputSeen_
        // would make a finished side look incomplete when the next side's block arrives.
        lineInBlock_ += more;
        inputSeen_ += more;
        wanted -= more;
        delivered_ += more;
    }
    return true;
}

}  // namespace rt552c
