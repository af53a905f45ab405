/*
 * Plays the scanner's side of a connection in memory, so that a test can watch and disturb flash
 * reads and uploads. The first byte of a request selects control, write or read; outside a data
 * phase a 10-byte write is a command block, which sets the phase that decides what later packets
 * mean: data in, data out, then one status read. An upload spans several writes: finished data
 * writes are appended to a shared buffer, and a 4-byte write carries the sum that decides whether
 * the book is replaced. The buffer and the piece counter outlive a connection, and one mutex
 * guards them against the test's own calls.
 */
#include "scripted_scanner.h"

#include <algorithm>
#include <numeric>

namespace phonebooktest {
namespace {

using Bytes = ScriptedScanner::Bytes;

constexpr std::uint32_t kGetDeviceDescriptor = 0x80002018;
constexpr std::uint8_t kOpTestUnitReady = 0x00, kOpInquiry = 0x12, kOpRead = 0x28, kOpWrite = 0x2A;
constexpr std::uint8_t kDataInfoBlock = 0x6A, kDataFormat = 0x70, kDataFlashRead = 0x6B, kDataFlashWrite = 0x86;
constexpr std::uint8_t kKindPhoneBook = 1, kKindUpload = 2;
constexpr std::size_t kImageSize = 0x8000, kHeaderSize = 120;

std::uint32_t Big24(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 16 | std::uint32_t{b[at + 1]} << 8 | b[at + 2];
}

void PutBig32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Endpoint answers: a status byte, then the rest.
using mfptest::Accepted;
Bytes Ok(const Bytes& data = {}) { return mfptest::WithStatus(0, data); }
Bytes Failed() { return {1}; }

// The information block: features 0x1B (the driver adds its bit to make
// 31), read size 0x8000, write size 0x8078.
Bytes InfoBlock() {
    Bytes b(40, 0);
    b[1] = 0x1B;
    PutBig32(b, 2, 0x8000);
    PutBig32(b, 6, 0x8078);
    return b;
}

}  // namespace

// One connection at a time: the driver opens the device for each exchange
// and closes it afterwards.
ScriptedScanner::ScriptedScanner(Bytes book, int number)
    : book_(std::move(book)),
      endpoint_(
          mfptest::DevicePath("usbscan" + std::to_string(number)),
          [this](const Bytes& request) {
              std::lock_guard lock(mutex_);
              return Answer(connection_, request);
          },
          [this] {
              std::lock_guard lock(mutex_);
              // Drops a half-done command with its connection; upload_ and pieces_ stay, so data
              // and sum may come over separate connections.
              connection_ = Connection();
          }) {}

ScriptedScanner::~ScriptedScanner() = default;

// The faults stay in force until the next call; meeting one does not use it up.
void ScriptedScanner::SetFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

Bytes ScriptedScanner::Book() {
    std::lock_guard lock(mutex_);
    return book_;
}

int ScriptedScanner::SumsReceived() {
    std::lock_guard lock(mutex_);
    return sums_;
}

Bytes ScriptedScanner::Answer(Connection& c, const Bytes& request) {
    if (request.empty()) return Failed();
    const Bytes body(request.begin() + 1, request.end());
    switch (request[0]) {
    case 'C': {
        if (body.size() < 8 || mfptest::Le32At(body, 0) != kGetDeviceDescriptor) return Failed();
        return Ok({0x3E, 0x7A, 0x15, 0x6B, 0x00, 0x01, 0x09, 0x04});  // vendor, product, release, language
    }
    case 'W':
        // Checked before the length, so a data piece of exactly 10 bytes is not taken for a
        // command.
        if (c.phase == Phase::DataOut) return DataPiece(c, body);
        if (body.size() == 10) return Command(c, body);
        return Failed();
    case 'R': {
        if (body.size() < 4) return Failed();
        const std::uint32_t most = mfptest::Le32At(body, 0);
        if (c.phase == Phase::Status) {
            c.phase = Phase::Idle;
            return Ok({c.status});
        }
        if (c.phase != Phase::DataIn) return Failed();
        // Back to Idle without a status: reads fail until the next command.
        if (c.failData) {
            c.phase = Phase::Idle;
            return Failed();
        }
        if (c.in.empty()) {  // the data ended early: a read of no bytes, then the status
            c.phase = Phase::Status;
            return Ok();
        }
        const std::size_t n = std::min<std::size_t>(most, c.in.size());
        Bytes data(c.in.begin(), c.in.begin() + static_cast<long>(n));
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(n));
        // A delivery of full length goes straight to the status. With 100 bytes for a request of
        // 0x8000, the host gets the 100, then an empty read, then the status.
        if (c.in.empty() && !c.cutShort) c.phase = Phase::Status;
        return Ok(std::move(data));
    }
    default: return Failed();
    }
}

// Answer admits blocks of exactly 10 bytes, so the indexes up to 8 are valid. An unknown opcode is
// still accepted as a packet and reports its error in the status read.
Bytes ScriptedScanner::Command(Connection& c, const Bytes& block) {
    c = Connection();
    c.phase = Phase::Status;
    switch (block[0]) {
    case kOpTestUnitReady: break;
    case kOpInquiry:
        c.in.assign(std::min<std::size_t>(96, block[4]), 0);
        c.phase = Phase::DataIn;
        break;
    case kOpRead: {
        const std::uint32_t length = Big24(block, 6);
        if (block[2] == kDataInfoBlock) {
            c.in = InfoBlock();
        } else if (block[2] == kDataFormat) {
            c.in.assign(32, 0);
        } else if (block[2] == kDataFlashRead && block[3] == kKindPhoneBook) {
            c.in = book_;
            if (faults_.readDelivers >= 0) c.in.resize(std::min<std::size_t>(c.in.size(), faults_.readDelivers));
            c.failData = faults_.readFails;
        } else {
            c.status = 1;  // nothing this endpoint knows
        }
        // Trimmed before cutShort is computed: asking for 4 of the 40 information bytes is a full
        // delivery, not a short one.
        if (c.in.size() > length) c.in.resize(length);
        c.cutShort = c.in.size() < length;
        c.phase = Phase::DataIn;
        break;
    }
    case kOpWrite:
        c.writeType = block[2];
        c.writeKind = static_cast<std::uint16_t>(block[4] << 8 | block[5]);
        c.expected = Big24(block, 6);
        // A WRITE of length 0 has no data phase and goes directly to status 0.
        if (c.expected > 0) c.phase = Phase::DataOut;
        break;
    default: c.status = 1; break;
    }
    return Accepted(10);
}

Bytes ScriptedScanner::DataPiece(Connection& c, const Bytes& piece) {
    const bool uploadData = c.writeType == kDataFlashWrite && c.writeKind == kKindUpload && c.expected != 4;
    std::size_t taken = piece.size();
    if (uploadData) {
        // Counts refused pieces too, and goes on across connections until a sum resets it.
        const int index = pieces_++;
        if (index == faults_.refusedPiece) {
            c.phase = Phase::Idle;
            return Failed();
        }
        if (index == faults_.shortPiece) taken = piece.size() / 2;
    }
    c.out.insert(c.out.end(), piece.begin(), piece.begin() + static_cast<long>(taken));
    if (c.out.size() >= c.expected) FinishWrite(c);
    return Accepted(static_cast<std::uint32_t>(taken));
}

void ScriptedScanner::FinishWrite(Connection& c) {
    c.phase = Phase::Status;
    c.status = 0;
    if (c.writeType != kDataFlashWrite || c.writeKind != kKindUpload) return;
    if (c.expected != 4) {
        upload_.insert(upload_.end(), c.out.begin(), c.out.end());
        return;
    }
    // The sum commits the upload when it matches the data that came.
    ++sums_;
    const std::uint32_t sum = std::accumulate(upload_.begin(), upload_.end(), std::uint32_t{0});
    // DataPiece calls this once at least the expected bytes are in, so the four indexes exist.
    const std::uint32_t sent = std::uint32_t{c.out[0]} << 24 | std::uint32_t{c.out[1]} << 16 |
                               std::uint32_t{c.out[2]} << 8 | c.out[3];
    // At least 120 + 0x8000 = 0x8078 bytes; zero padding behind them leaves the sum unchanged.
    const bool whole = upload_.size() >= kHeaderSize + kImageSize && sum == sent;
    // A forced status wins even over a matching sum, and the book then stays as it was.
    c.status = faults_.sumStatus != 0 ? faults_.sumStatus : whole ? 0 : 1;
    if (c.status == 0) book_.assign(upload_.begin() + kHeaderSize, upload_.begin() + kHeaderSize + kImageSize);
    upload_.clear();
    pieces_ = 0;
}

}  // namespace phonebooktest
