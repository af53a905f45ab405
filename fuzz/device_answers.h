// Device answers written in a fuzz input: one per request packet of a device
// endpoint ('W' data, 'R' u32 most, 'C' u32 code u32 most input), in order:
//   0xFF            the device vanishes (no answer)
//   0x80-0xFE       the call fails with that status byte
//   0x00-0x7F       success: a write takes the whole piece (bit 0 clear) or
//                   a u32 count (bit 0 set); a read or control answer
//                   carries a u16 (bit 6 clear) or u32 (bit 6 set) length,
//                   then that many bytes (fewer when the input ends), or
//                   with bit 5 set a u16 count of bytes given, those bytes,
//                   and one byte that fills the rest of the length
// AnswerFrom reads one; RecordAnswer writes a device's real answer in this
// form, so that seeds come from the simulated device.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_input.h"

namespace fuzz {

// The most bytes a filled answer spans (a read piece carries at most 128 KiB).
inline constexpr std::uint32_t kMostFilledAnswer = 1 << 20;

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The most data bytes an answer to a read ('R' u32 most) or control ('C'
// u32 code u32 most) request may carry, at most kMostFilledAnswer.
inline std::uint32_t MostAnswerData(const std::vector<std::uint8_t>& request) {
    const std::size_t at = request.empty() ? 0 : request[0] == 'R' ? 1 : request[0] == 'C' ? 5 : 0;
    if (at == 0 || request.size() < at + 4) return kMostFilledAnswer;
    std::uint32_t most = 0;
    for (int i = 3; i >= 0; --i) most = (most << 8) | request[at + static_cast<std::size_t>(i)];
    return std::min(most, kMostFilledAnswer);
}

inline std::optional<std::vector<std::uint8_t>> AnswerFrom(Input& in, const std::vector<std::uint8_t>& request) {
    const std::uint8_t op = in.U8();
    if (op == 0xFF) return std::nullopt;
    if (op >= 0x80) return std::vector<std::uint8_t>{op};
    std::vector<std::uint8_t> answer{0};
    if (!request.empty() && request[0] == 'W') {
        PutLe(answer, (op & 1) ? in.U32() : static_cast<std::uint32_t>(request.size() - 1), 4);
        return answer;
    }
    const std::uint32_t length = (op & 0x40) ? in.U32() : in.U16();
    if (op & 0x20) {
        const std::vector<std::uint8_t> head = in.Bytes(std::min<std::uint32_t>(in.U16(), length));
        const std::uint8_t fill = in.U8();
        answer.insert(answer.end(), head.begin(), head.end());
        // A fill past one byte more than the request allows is never made:
        // the handle refuses such an answer whatever its length.
        const std::uint32_t filled = std::min({length, kMostFilledAnswer, MostAnswerData(request) + 1});
        answer.resize(1 + std::max<std::size_t>(head.size(), filled), fill);
        return answer;
    }
    const std::vector<std::uint8_t> data = in.Bytes(length);
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

// Appends to `out` the answer a device gave to `request`: nothing (it
// vanished), a failure status, or success with the bytes a write took or the
// data a read or control request brought. Returns the answer packet.
inline std::optional<std::vector<std::uint8_t>> RecordAnswer(std::vector<std::uint8_t>& out,
                                                            const std::vector<std::uint8_t>& request, bool vanished,
                                                            std::uint8_t status,
                                                            const std::vector<std::uint8_t>& data,
                                                            std::uint32_t accepted) {
    if (vanished) {
        out.push_back(0xFF);
        return std::nullopt;
    }
    if (status != 0) {
        const std::uint8_t op = static_cast<std::uint8_t>(std::min(0x80 | status, 0xFE));
        out.push_back(op);
        return std::vector<std::uint8_t>{op};
    }
    std::vector<std::uint8_t> answer{0};
    if (!request.empty() && request[0] == 'W') {
        if (accepted == request.size() - 1) {
            out.push_back(0);
        } else {
            out.push_back(1);
            PutLe(out, accepted, 4);
        }
        PutLe(answer, accepted, 4);
        return answer;
    }
    const auto n = static_cast<std::uint32_t>(data.size());
    std::size_t head = n;
    while (head > 0 && data[head - 1] == data[n - 1]) --head;
    if (n > 1024 && head <= 0xFFFF) {
        // Mostly one byte at its end (blank areas, empty images): kept short.
        out.push_back(0x60);
        PutLe(out, n, 4);
        PutLe(out, static_cast<std::uint32_t>(head), 2);
        out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head));
        out.push_back(data[n - 1]);
    } else {
        out.push_back(n <= 0xFFFF ? 0 : 0x40);
        PutLe(out, n, n <= 0xFFFF ? 2 : 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

}  // namespace fuzz
