// Reading a fuzz input as a sequence of choices (sizes, flags, modes)
// followed by payload bytes. Past the end every read gives zero, so every
// input, however short, is a valid sequence of choices.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    std::size_t remaining() const { return size_ - pos_; }

    std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | (static_cast<std::uint32_t>(U16()) << 16); }
    bool Bool() { return (U8() & 1) != 0; }

    // Up to `max` bytes (fewer when the input ends).
    std::vector<std::uint8_t> Bytes(std::size_t max) {
        const std::size_t n = std::min(max, remaining());
        std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }
    // A length-prefixed piece (one byte of length, or two when `wide`).
    std::vector<std::uint8_t> Piece(bool wide = false) { return Bytes(wide ? U16() : U8()); }
    std::string Text(std::size_t max) {
        auto b = Bytes(max);
        return std::string(b.begin(), b.end());
    }
    std::string Rest() { return Text(remaining()); }
    // The same bytes as Text and Rest, without a copy: they stay valid as
    // long as the input does.
    std::string_view View(std::size_t max) {
        const std::size_t n = std::min(max, remaining());
        const std::string_view out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }
    std::string_view RestView() { return View(remaining()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace fuzz
