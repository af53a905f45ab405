/*
 * Checks a print job's byte stream element by element and turns it into a JobReport, stopping at
 * the first rule the job breaks. JobReader finds the PJL prologue, then takes the job start
 * packets, the pages and the closing packets through a Reader, which holds the position and checks
 * each packet's shape. Reader leaves by exception (broken, short or cancelled), and
 * JobReader::Read decides there whether to finish or to wait for more bytes. Each later Read must
 * get the same bytes from the same start with new ones behind them, because the grid, resume point
 * and search marks are kept as offsets.
 */
#include "print_stream_check.h"

extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace mfpsim::print {

namespace {

constexpr std::string_view kUel = "\033%-12345X";
constexpr std::string_view kPrologue = "\033%-12345X@PJL\r\n@PJL ENTER LANGUAGE=PL\r\n";
constexpr std::string_view kEpilogue = "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
// The nine bytes of kUel with 0xFF in place of the percent sign. It closes a page's raster, and on
// a port it also marks a cancelled job when it turns up between packets or inside a stripe.
constexpr std::uint8_t kMarker[9] = {0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
constexpr std::size_t kSlot = 32;

// Thrown by Fail when a rule is violated; JobReader::Read catches it and copies the violation into
// the report.
struct Broken {
    Violation v;
};
// The bytes end before the element being read does, and more may come.
struct Short {
    std::size_t offset;
    std::string what;
};
// A port's stream holds the cancel sequence here.
struct Cancelled {
    std::size_t offset;
};

[[noreturn]] void Fail(std::size_t offset, std::string rule) { throw Broken{{offset, std::move(rule)}}; }

// Both packets satisfy the checksum rule of Packet: 0x0B + 0x04 + 0x1E + 0xD3 is 256, which is 0
// modulo 256.
constexpr std::uint8_t kContinue[4] = {0x0B, 0x04, 0x1E, 0xD3};
constexpr std::uint8_t kNotEnded[4] = {0x0B, 0x04, 0x16, 0xDB};

// Expected total length of each command's packet.
int PacketLength(std::uint8_t cmd) {
    // The length counts the three lead bytes and the closing checksum byte, so 0x1F with 8 bytes
    // carries a four-byte value at offsets 3 to 6. The -1 for an unlisted command equals no length
    // byte, so Packet refuses it.
    switch (cmd) {
        case 0x11: return 6;
        case 0x19: return 5;
        case 0x15: return 5;
        case 0x12: return 18;
        case 0x13: return 12;
        case 0x32: return 4;
        case 0x0C: return 18;
        case 0x1A: return 6;
        case 0x1F: return 8;
        case 0x18: return 4;
        case 0x31: return 5;
        case 0x17: return 4;
        case 0x30: return 4;
        default: return -1;
    }
}

std::string Hex(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v);
    return b;
}

// A cursor over the stream in which the reading methods check the bytes left before they touch
// them. Offsets count from the start of the whole stream, not from the job.
class Reader {
public:
    Reader(std::span<const std::uint8_t> s, std::size_t gridStart, bool port, bool more)
        : s_(s), grid_(gridStart), pos_(gridStart), port_(port), more_(more) {}

    std::size_t pos() const { return pos_; }
    void Seek(std::size_t at) { pos_ = at; }
    bool AtEnd() const { return pos_ >= s_.size(); }
    // Needs pos_ to be no greater than the stream size, or the unsigned subtraction wraps; Seek
    // does not check this.
    std::size_t Left() const { return s_.size() - pos_; }
    // Continue packets skipped at these offsets.
    std::vector<std::size_t> continues;

    // Running out of bytes is a wait (Short) while more may arrive, and a violation at the
    // stream's end otherwise.
    [[noreturn]] void Ends(const std::string& what) {
        if (more_) throw Short{s_.size(), what};
        Fail(s_.size(), what);
    }
    void Need(std::size_t n, const char* what) {
        if (Left() < n) Ends(std::string("stream ends inside ") + what);
    }
    std::span<const std::uint8_t> Take(std::size_t n, const char* what) {
        Need(n, what);
        auto out = s_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    // The rule text serves both outcomes: it names the element when the bytes run out and the
    // violation when they differ.
    void Literal(std::string_view text, const char* rule) {
        Need(text.size(), rule);
        if (std::memcmp(s_.data() + pos_, text.data(), text.size()) != 0) Fail(pos_, rule);
        pos_ += text.size();
    }
    void Zeros(std::size_t n, const char* rule) {
        Need(n, rule);
        for (std::size_t i = 0; i < n; ++i)
            if (s_[pos_ + i] != 0) Fail(pos_ + i, rule);
        pos_ += n;
    }
    // Zeros up to the next multiple of 32 counted from the grid's start (the
    // first PJL byte; on a port the last packet's first byte).
    void PadToGrid(const char* rule) {
        // With the grid at 100 and the position at 118, rel is 18 and 14 zeros must follow; a
        // position already on the grid needs none.
        const std::size_t rel = (pos_ - grid_) % kSlot;
        if (rel != 0) Zeros(kSlot - rel, rule);
    }
    bool At(const std::uint8_t* bytes, std::size_t n) const {
        return Left() >= n && std::memcmp(s_.data() + pos_, bytes, n) == 0;
    }
    // On a port: what the language monitor writes between the stream's
    // packets (zero bytes, its continue packet) is passed over; the cancel
    // sequence ends the reading.
    void SkipFill() {
        // Off a port nothing may stand between packets except the slot padding, so this does
        // nothing and a stray byte fails in Packet.
        if (!port_) return;
        for (;;) {
            while (pos_ < s_.size() && s_[pos_] == 0) ++pos_;
            if (AtEnd()) Ends("stream ends between packets");
            const std::uint8_t b = s_[pos_];
            // The first byte tells how much must be there before comparing. Without these two
            // waits, a continue packet or marker of which only part has arrived would match
            // nothing and be taken for something else.
            if (b == 0x0B) Need(4, "packet");
            if (b == 0x1B) Need(sizeof kMarker, "marker");
            if (At(kContinue, sizeof kContinue)) {
                continues.push_back(pos_);
                pos_ += sizeof kContinue;
                continue;
            }
            if (At(kNotEnded, sizeof kNotEnded) || At(kMarker, sizeof kMarker)) throw Cancelled{pos_};
            return;
        }
    }
    // One packet at the start of a slot: checks marker, length and checksum.
    std::span<const std::uint8_t> Packet(std::uint8_t expectCmd) {
        SkipFill();
        // On a port each packet starts its own grid, since the fill between packets can have any
        // length. The slot check below then holds by itself, and PadToGrid counts from this
        // packet.
        if (port_) grid_ = pos_;
        const std::size_t at = pos_;
        if ((pos_ - grid_) % kSlot != 0) Fail(at, "packet off the 32-byte slot grid");
        Need(3, "packet");
        if (s_[pos_] != 0x0B) Fail(at, "packet does not start with 0x0B");
        const std::uint8_t len = s_[pos_ + 1];
        const std::uint8_t cmd = s_[pos_ + 2];
        if (len < 4 || len > 18) Fail(at, "packet length outside 4..18");
        if (cmd != expectCmd) Fail(at, "expected packet " + Hex(expectCmd) + ", found " + Hex(cmd));
        if (PacketLength(cmd) != len) Fail(at, "wrong length for packet " + Hex(cmd));
        auto p = Take(len, "packet");
        // The last byte is chosen so that all bytes of the packet, lead byte included, add up to a
        // multiple of 256.
        unsigned sum = 0;
        for (auto b : p) sum += b;
        if (sum % 256 != 0) Fail(at, "packet checksum");
        return p;
    }
    std::span<const std::uint8_t> SlotPacket(std::uint8_t cmd) {
        auto p = Packet(cmd);
        PadToGrid("slot padding not zero");
        return p;
    }
    // Looks at the next command without moving past the packet. It gives 0 when no packet starts
    // here, or off a port when fewer than three bytes are left; the caller's next SlotPacket then
    // reports the fault with its offset.
    std::uint8_t PeekCommand() {
        SkipFill();
        if (!port_ && Left() < 3) return 0;
        Need(3, "packet");
        return s_[pos_] == 0x0B ? s_[pos_ + 2] : 0;
    }
    // The bytes of one stripe up to and including its FF 02.
    std::span<const std::uint8_t> Stripe(bool first) {
        const std::size_t start = pos_;
        std::size_t i = pos_;
        // An ATMOVE segment is 0xFF 0x06 and six parameter bytes. It is accepted ahead of the
        // first stripe alone and stepped over whole, so that its parameters are not scanned as
        // coded data.
        if (first && Left() >= 2 && s_[i] == 0xFF && s_[i + 1] == 0x06) {
            Need(8, "ATMOVE");
            i += 8;
        }
        for (;; ++i) {
            if (i + 1 >= s_.size()) Ends("stream ends inside compressed raster");
            if (s_[i] != 0xFF) continue;
            const std::uint8_t next = s_[i + 1];
            // In JBIG coded data a 0xFF data byte is followed by a stuffed 0x00, so the pair is
            // data. For 12 FF 00 34 FF 02 the scan passes the first FF and ends at the second,
            // giving a stripe of six bytes.
            if (next == 0x00) {
                ++i;
                continue;
            }
            if (next == 0x02) break;
            // The cancel sequence's marker cuts the page in mid-stripe.
            if (port_ && i > start && s_[i - 1] == 0x1B) {
                // Steps back to the marker's 0x1B, which the scan had passed as ordinary data, so
                // that the comparison and the reported offset start there.
                pos_ = i - 1;
                if (Left() < sizeof kMarker) Ends("stream ends inside marker");
                if (At(kMarker, sizeof kMarker)) throw Cancelled{pos_};
            }
            Fail(i, "unexpected marker " + Hex(next) + " in compressed raster");
        }
        pos_ = i + 2;
        return s_.subspan(start, pos_ - start);
    }

private:
    std::span<const std::uint8_t> s_;
    // Where slots are counted from: fixed at the prologue off a port, moved to each packet's first
    // byte on a port.
    std::size_t grid_;
    std::size_t pos_;
    bool port_;
    bool more_;
};

// Packet fields are little-endian: 58 02 reads as 0x0258, which is 600. There is no bounds check
// here; callers rely on Packet having matched the length to the command.
std::uint16_t U16(std::span<const std::uint8_t> p, std::size_t o) {
    return static_cast<std::uint16_t>(p[o] | (p[o + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> p, std::size_t o) {
    return static_cast<std::uint32_t>(U16(p, o)) | (static_cast<std::uint32_t>(U16(p, o + 2)) << 16);
}

// The JBIG header wants its numbers big-endian, unlike the packets.
void PutBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Decodes the page's stripes as one JBIG image described by the band header.
void Decode(PageReport& page, std::size_t offset) {
    std::uint8_t bih[20] = {};
    bih[2] = 1;  // one plane
    PutBe32(bih + 4, page.paddedWidth);
    PutBe32(bih + 8, page.rasterHeight);
    PutBe32(bih + 12, page.linesPerBlock);
    bih[16] = 16;      // MX: room for the AT pixel eight to the left
    bih[17] = 0;       // MY
    bih[18] = 0;       // order
    bih[19] = JBG_TPBON;
    jbg_dec_state state;
    jbg_dec_init(&state);
    std::size_t used = 0;
    int r = jbg_dec_in(&state, bih, sizeof bih, &used);
    // The decoder answers JBG_EAGAIN as long as the image is unfinished. Any other answer, done or
    // failed, ends the feeding, and stripes that run out while it still wants data count as a
    // failure below.
    for (const auto& block : page.blocks) {
        if (r != JBG_EAGAIN) break;
        r = jbg_dec_in(&state, const_cast<unsigned char*>(block.data()), block.size(), &used);
    }
    if (r != JBG_EOK) {
        std::string why = jbg_strerror(r);
        jbg_dec_free(&state);
        Fail(offset, "raster does not decode as the band header declares it: " + why);
    }
    const unsigned long w = jbg_dec_getwidth(&state);
    const unsigned long h = jbg_dec_getheight(&state);
    const unsigned char* image = jbg_dec_getimage(&state, 0);
    const std::size_t bytes = ((w + 7) / 8) * h;
    // The image belongs to the decoder state, so it is copied before jbg_dec_free releases it.
    page.bitmap.assign(image, image + bytes);
    jbg_dec_free(&state);
    std::uint64_t black = 0;
    for (auto b : page.bitmap) black += static_cast<unsigned>(__builtin_popcount(b));
    page.decodedBlack = black;
}

// Reads one page in its fixed order: three slot packets, the band header with the raster right
// behind it, the end marker, then page sum, dot count and closing packet. The page lives in the
// caller until the whole of it has been read, so running short here loses nothing but the work.
void ReadPage(Reader& rd, JobReport& /*job*/, PageReport& page, std::size_t grid) {
    auto h = rd.SlotPacket(0x12);
    page.paperCode = h[3];
    page.mediaCode = h[4];
    page.xDpiTenths = h[5];
    page.yDpiTenths = h[6];
    page.trayCode = h[7];
    page.feedFlags = h[8];
    page.copies = U16(h, 9);
    page.offsetX = U16(h, 11);
    page.offsetY = U16(h, 13);
    page.pageNumber = U16(h, 15);
    // SlotPacket leaves the position 32 bytes past the packet's first byte, as no packet exceeds
    // 18 bytes, so one slot back is the packet again.
    const std::size_t headerAt = rd.pos() - kSlot;
    // Numbers may go back: copies replayed from the driver's page spool and
    // reversed jobs carry each page's own number.
    if (page.pageNumber == 0) Fail(headerAt + 15, "page number 0");

    auto c = rd.SlotPacket(0x13);
    page.paperWidthDots = U16(c, 3);
    page.paperLengthDots = U16(c, 5);
    page.printableWidth = U16(c, 7);
    page.printableHeight = U16(c, 9);
    if (page.paperCode != 255 && (page.paperWidthDots | page.paperLengthDots | page.printableWidth |
                                  page.printableHeight) != 0)
        Fail(rd.pos() - kSlot, "custom size given for a listed paper");
    rd.SlotPacket(0x32);

    const std::size_t bandAt = rd.pos();
    // Packet rather than SlotPacket, because the raster follows the 18 header bytes without
    // padding.
    auto b = rd.Packet(0x0C);
    if (b[3] != 0) Fail(bandAt + 3, "band header byte 3 not 0");
    page.compression = b[4];
    if (b[4] != 0x20) Fail(bandAt + 4, "band header compression not JBIG (0x20)");
    page.rasterWidth = U16(b, 5);
    page.rasterHeight = U16(b, 7);
    page.paddedWidth = U16(b, 9);
    page.linesPerBlock = U16(b, 11);
    page.firstBlockLength = U32(b, 13);
    if (page.paddedWidth == 0 || page.paddedWidth % 32 != 0) Fail(bandAt + 9, "padded line width not a multiple of 32");
    if (page.rasterWidth < page.paddedWidth) Fail(bandAt + 5, "raster width below the padded line width");
    if (page.rasterHeight == 0) Fail(bandAt + 7, "raster height 0");
    if (page.linesPerBlock == 0) Fail(bandAt + 11, "lines per block 0");

    // Rounded up, since the last stripe may be shorter: 6600 lines in blocks of 128 give 52
    // stripes.
    const std::size_t stripes = (page.rasterHeight + page.linesPerBlock - 1) / page.linesPerBlock;
    unsigned sum = 0;
    for (std::size_t i = 0; i < stripes; ++i) {
        const std::size_t at = rd.pos();
        auto stripe = rd.Stripe(i == 0);
        // The stripe includes a leading ATMOVE and its closing FF 02, so the declared length must
        // count them too.
        if (i == 0 && stripe.size() != page.firstBlockLength)
            Fail(at, "first block length differs from the band header");
        for (auto v : stripe) sum += v;
        page.blocks.emplace_back(stripe.begin(), stripe.end());
    }
    page.blockCount = page.blocks.size();
    const std::size_t markerAt = rd.pos();
    auto marker = rd.Take(sizeof kMarker, "raster end marker");
    if (!std::equal(marker.begin(), marker.end(), kMarker)) Fail(markerAt, "raster end marker missing");
    // The page sum covers the stripes and this marker, but not the band header, and is compared
    // modulo 65536.
    for (auto v : marker) sum += v;
    rd.Zeros(32, "raster end marker not followed by 32 zeros");
    rd.PadToGrid("raster section padding not zero");

    const std::size_t sumAt = rd.pos();
    auto s = rd.SlotPacket(0x1A);
    page.pageSum = U16(s, 3);
    if (page.pageSum != static_cast<std::uint16_t>(sum)) Fail(sumAt + 3, "page sum differs from the raster bytes");
    auto d = rd.SlotPacket(0x1F);
    // Reported beside the black pixels counted by Decode; the two are not compared here.
    page.dotCount = U32(d, 3);
    rd.SlotPacket(0x18);
    // Decoded once the page is all there (a port reads on as bytes arrive).
    Decode(page, bandAt);
    (void)grid;
}

}  // namespace

std::optional<std::size_t> WholeJobLength(std::span<const std::uint8_t> stream) { return JobEndFinder().Find(stream); }

std::optional<std::size_t> JobEndFinder::Find(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A job end may have begun in the last bytes searched before.
    const std::size_t from = std::min(searched_, text.size());
    // Goes back 33 bytes, one less than the 34 of the job end, so an end split between two calls
    // is found without searching everything again.
    const std::size_t back = std::min(from, kEpilogue.size() - 1);
    const std::size_t at = text.find(kEpilogue, from - back);
    if (at == std::string_view::npos) {
        searched_ = text.size();
        return std::nullopt;
    }
    // Kept at the hit rather than behind it, so asking again with the same bytes gives the same
    // answer.
    searched_ = at;
    return at + kEpilogue.size();
}

// Checks a complete stream in one pass. Off a port Read finishes on every path, so the report is
// final when it returns.
JobReport CheckJob(std::span<const std::uint8_t> stream, const CheckOptions& options) {
    JobReader reader(false, options);
    reader.Read(stream, false);
    return std::move(reader.Report());
}

JobReader::JobReader(bool port, CheckOptions options) : port_(port), options_(std::move(options)) {}

// After this, Read and Cut do nothing. The consumed count can be larger than the report's length,
// as a broken job on a port is consumed through its PJL end.
void JobReader::Finish(std::size_t consumed) {
    done_ = true;
    consumed_ = consumed;
    inPage_ = false;
}

// Ends an unfinished job from outside. Its length goes back to the resume point, so the bytes of a
// page only partly read are not counted.
void JobReader::Cut(std::string how) {
    if (done_) return;
    report_.cancelled = std::move(how);
    report_.pageCut = inPage_;
    report_.length = resume_;
    Finish(resume_);
}

void JobReader::Read(std::span<const std::uint8_t> stream, bool more) {
    if (done_) return;
    // Off a port no more bytes are ever expected, so a short stream becomes a violation at once.
    more = more && port_;
    std::string_view text(reinterpret_cast<const char*>(stream.data()), stream.size());
    JobReport& job = report_;
    if (!started_ && !prologueAt_) {
        // Bytes arrive in pieces: each search resumes where the last stopped.
        const std::size_t back = std::min(prologueSearched_, kEpilogue.size() - 1);
        const std::size_t from = prologueSearched_ - back;
        prologueSearched_ = stream.size();
        // The first 24 characters are enough to tell a prologue from a job end, as the two share
        // their first 20. The full text is checked later, so a prologue with another language is
        // reported as broken, not as absent.
        const std::size_t pjl = text.find(kPrologue.substr(0, 24), from);
        const std::size_t end = text.find(kEpilogue, from);
        // Bytes up to a PJL end without a prologue before it make a broken job of their own.
        if (end != std::string_view::npos && (pjl == std::string_view::npos || end < pjl)) {
            job.error = Violation{0, "no PJL prologue"};
            return Finish(end + kEpilogue.size());
        }
        if (pjl == std::string_view::npos) {
            if (more) return;
            job.error = Violation{0, "no PJL prologue"};
            return Finish(stream.size());
        }
        // Everything ahead of the prologue is reported as the firmware block, and off a port the
        // 32-byte grid starts at the prologue.
        grid_ = pjl;
        job.firmwareBytes = pjl;
        prologueAt_ = pjl;
        if (options_.jobCounter != nullptr) options_.pbmPrefix = "job" + std::to_string(++*options_.jobCounter) + "-";
    }
    Reader rd(stream, grid_, port_, more);
    // An unfinished page is read again from the resume point on each call, so its continue packets
    // come up repeatedly. Counting only offsets from continueSeen_ on keeps each to one count:
    // after one at 4096, the mark is 4097.
    auto countContinues = [&] {
        for (std::size_t at : rd.continues)
            if (at >= continueSeen_) {
                ++continues_;
                continueSeen_ = at + 1;
            }
        rd.continues.clear();
    };
    // The job's bytes end at the first PJL end from `from`, when it is there.
    auto jobEnd = [&](std::size_t from) -> std::optional<std::size_t> {
        const std::size_t at = text.find(kEpilogue, from);
        if (at == std::string_view::npos) return std::nullopt;
        return at + kEpilogue.size();
    };
    // The job-not-ended packet comes between the last page read and the PJL end.
    auto cancelledBefore = [&](std::size_t end) {
        const std::string_view cut(reinterpret_cast<const char*>(kNotEnded), sizeof kNotEnded);
        // Searching from the resume point keeps the raster of pages already read out of the
        // search.
        const std::size_t at = text.find(cut, resume_);
        return at != std::string_view::npos && at < end;
    };
    try {
        if (!started_) {
            rd.Literal(kPrologue, "PJL prologue");
            // The prologue has 39 characters, so 25 zeros follow, and the first packet stands 64
            // bytes after the grid's start.
            rd.Zeros(64 - kPrologue.size(), "PJL prologue not padded with zeros to 64 bytes");
            auto start = rd.SlotPacket(0x11);
            if (start[3] != 0) Fail(rd.pos() - kSlot + 3, "job start byte 3 not 0");
            const std::uint8_t flags = start[4];
            if (!(flags & 0x10)) Fail(rd.pos() - kSlot + 4, "job start flag 0x10 missing");
            const std::uint8_t tonerSave = rd.SlotPacket(0x19)[3];
            job.density = rd.SlotPacket(0x15)[3];
            job.jobFlags = flags;
            job.tonerSave = tonerSave;
            // Set once all the start packets are in; until then each call reads again from the
            // prologue.
            started_ = true;
            resume_ = rd.pos();
        }
        rd.Seek(resume_);
        for (;;) {
            const std::uint8_t cmd = rd.PeekCommand();
            if (cmd == 0x12) {
                PageReport page;
                page.duplexPauseBefore = pause_;
                // Stays set when ReadPage throws, which is how a later cancel or Cut knows that a
                // page was lost.
                inPage_ = true;
                ReadPage(rd, job, page, grid_);
                inPage_ = false;
                pause_ = false;
                if (!options_.pbmFolder.empty()) {
                    auto file = options_.pbmFolder /
                                (options_.pbmPrefix + "page" + std::to_string(job.pages.size() + 1) + ".pbm");
                    // A failed write leaves pbmFile empty and does not break the job.
                    if (WritePbm(file, page.bitmap, page.paddedWidth, page.rasterHeight)) page.pbmFile = file.string();
                }
                // Dropped after the PBM is written; the block count and black count were taken
                // before and remain.
                if (!options_.keepRaster) {
                    page.blocks = {};
                    page.bitmap = {};
                }
                job.pages.push_back(std::move(page));
                // Moved only after a whole page or pause, so whatever is cut short later is read
                // again from here.
                resume_ = rd.pos();
                countContinues();
                continue;
            }
            const std::size_t at = rd.pos();
            // Any command other than a page start lands here, so an unexpected one is reported
            // against 0x31.
            auto end = rd.SlotPacket(0x31);
            if (end[3] != 0x80) Fail(at + 3, "end of data byte 3 not 0x80");
            // Data may end more than once: 0x30 after it means a manual-duplex pause with more to
            // come, 0x17 means the job is over.
            if (rd.PeekCommand() == 0x30) {
                rd.SlotPacket(0x30);
                ++job.duplexPauses;
                pause_ = true;
                resume_ = rd.pos();
                countContinues();
                continue;
            }
            rd.SlotPacket(0x17);
            rd.SkipFill();
            rd.Literal(kEpilogue, "PJL epilogue");
            break;
        }
        countContinues();
        job.complete = true;
        job.length = rd.pos();
        Finish(rd.pos());
    } catch (const Short& s) {
        countContinues();
        // A job cut short ends at its PJL end; the job-not-ended packet
        // before it tells a cancelled job from a broken one.
        auto end = jobEnd(resume_);
        if (!end) return;
        if (cancelledBefore(*end)) {
            job.cancelled = "cancel sequence";
            job.pageCut = inPage_;
            job.length = *end;
        } else {
            job.error = Violation{s.offset, s.what};
            job.length = s.offset;
        }
        Finish(*end);
    } catch (const Cancelled& c) {
        countContinues();
        // Without the PJL end the state is left alone, and the next call meets the same cancel
        // sequence again.
        auto end = jobEnd(c.offset);
        if (!end) return;
        job.cancelled = "cancel sequence";
        job.pageCut = inPage_;
        job.length = *end;
        Finish(*end);
    } catch (const Broken& b) {
        countContinues();
        job.error = b.v;
        job.length = rd.pos();
        if (!port_) return Finish(rd.pos());
        auto end = jobEnd(resume_);
        if (!end) {
            // On a port the verdict waits for the PJL end, because a cancel sequence may yet
            // explain the break. The error is withdrawn so that the report does not show it
            // meanwhile, and restored when no more bytes will come.
            job.error.reset();
            if (more) return;
            job.error = b.v;
            return Finish(stream.size());
        }
        // The cancel sequence cut a packet short: what broke is its marker.
        if (cancelledBefore(*end)) {
            job.error.reset();
            job.cancelled = "cancel sequence";
            job.pageCut = inPage_;
            job.length = *end;
        }
        Finish(*end);
    }
}

// Writes a binary PBM, in which a set bit is black as in the decoded rows, so they go out
// unchanged. The rows must hold (width + 7) / 8 bytes for each of the height lines.
bool WritePbm(const std::filesystem::path& file, const std::vector<std::uint8_t>& rows, std::uint32_t width,
              std::uint32_t height) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "P4\n" << width << " " << height << "\n";
    out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
    return static_cast<bool>(out);
}

std::string Describe(const JobReport& job) {
    std::ostringstream o;
    // A refused job has a line of its own and returns early, without the header fields and pages.
    if (job.refused) {
        o << "job refused: " << job.length << " bytes without a job end";
        if (job.error) o << " (" << job.error->rule << ")";
        o << "\n";
        return o.str();
    }
    // The int casts print byte values as numbers; a character type would be written as a
    // character.
    o << "job: " << job.pages.size() << " page(s), flags " << Hex(job.jobFlags) << ", toner save "
      << int(job.tonerSave) << ", density " << int(job.density) << ", firmware block " << job.firmwareBytes
      << " bytes, " << (job.complete ? "complete" : "incomplete");
    if (job.error) o << ", broken at byte " << job.error->offset << ": " << job.error->rule;
    if (!job.cancelled.empty()) o << ", cancelled (" << job.cancelled << ")";
    if (job.pageCut) o << ", page " << job.pages.size() + 1 << " cut and dropped";
    o << "\n";
    for (std::size_t i = 0; i < job.pages.size(); ++i) {
        const PageReport& p = job.pages[i];
        // Resolutions are held in tens of dpi, so a stored 60 is shown as 600.
        o << "page " << i + 1 << ": number " << p.pageNumber << ", paper " << int(p.paperCode) << ", media "
          << int(p.mediaCode) << ", " << int(p.xDpiTenths) * 10 << "x" << int(p.yDpiTenths) * 10 << " dpi, tray "
          << int(p.trayCode) << ", copies " << p.copies << ", offsets " << p.offsetX << "," << p.offsetY
          << ", raster " << p.rasterWidth << "x" << p.rasterHeight << " (padded " << p.paddedWidth << ", "
          << p.linesPerBlock << " lines per block, " << p.blockCount << " blocks), dots " << p.dotCount
          << ", decoded black " << p.decodedBlack;
        if (p.duplexPauseBefore) o << ", after the manual-duplex pause";
        if (!p.pbmFile.empty()) o << ", " << p.pbmFile;
        o << "\n";
    }
    return o.str();
}

}  // namespace mfpsim::print
