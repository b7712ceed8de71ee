#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/codec/record_data.h"

// The one way the codec reads wire bytes: a 0-based, bounds-checked cursor with full-width
// positions, so every offset of a 65,535-byte message works.
namespace corvane::wire {

using rdata::Fault;

class Cursor {
 public:
  constexpr Cursor() = default;
  constexpr explicit Cursor(std::string_view bytes, std::size_t position = 0) noexcept
      : bytes_(bytes), position_(position) {}

  constexpr std::size_t position() const noexcept { return position_; }
  constexpr std::string_view bytes() const noexcept { return bytes_; }
  constexpr std::size_t Remaining() const noexcept {
    return position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  }
  // Moves on; past the end is allowed, and reads there find no bytes.
  constexpr void Skip(std::size_t count) noexcept { position_ += count; }
  constexpr std::string_view Rest() const noexcept {
    return position_ < bytes_.size() ? bytes_.substr(position_) : std::string_view();
  }

  // The byte here and on past it; false, without moving, when there is none.
  constexpr bool ReadByte(std::uint8_t& out) noexcept {
    if (position_ >= bytes_.size()) return false;
    out = static_cast<std::uint8_t>(bytes_[position_++]);
    return true;
  }

  // The next `width` (1-4) bytes, most significant first, and on past them. A field cut short by
  // the end combines the bytes present (a lone byte gives its own value, none gives 0), as a
  // truncated message reads. With clear_top_bit the top bit of the first byte present is dropped.
  constexpr std::uint32_t ReadField(std::size_t width, bool clear_top_bit = false) noexcept {
    std::uint32_t value = 0;
    if (position_ < bytes_.size() && width <= bytes_.size() - position_) {
      const char* p = bytes_.data() + position_;
      // The widths the codec reads, spelt out so each is a few loads and shifts, not a loop.
      if (width == 2) {
        value = static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[0])) << 8 |
                static_cast<std::uint8_t>(p[1]);
      } else if (width == 4) {
        value = static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[0])) << 24 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[1])) << 16 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[2])) << 8 |
                static_cast<std::uint8_t>(p[3]);
      } else {
        for (std::size_t i = 0; i < width; ++i) {
          value = value << 8 | static_cast<std::uint8_t>(p[i]);
        }
      }
      if (clear_top_bit) value &= 0xFFFFFFFFu >> (33 - 8 * width);
      position_ += width;
      return value;
    }
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t at = position_ + i;
      if (at >= bytes_.size()) break;
      auto b = static_cast<std::uint8_t>(bytes_[at]);
      if (i == 0 && clear_top_bit) b &= 0x7F;
      value = value << 8 | b;
    }
    position_ += width;
    return value;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// A 16-bit wire value into a signed 16-bit field: 32768 or more does not fit.
constexpr Fault ToInt16(std::uint32_t wire, std::int16_t& out) noexcept {
  if (wire > 0x7FFF) return Fault::kOverflow;
  out = static_cast<std::int16_t>(wire);
  return Fault::kNone;
}

// A 32-bit wire value into a signed 32-bit field: 2^31 or more does not fit.
constexpr Fault ToInt32(std::uint32_t wire, std::int32_t& out) noexcept {
  if (wire > 0x7FFFFFFFu) return Fault::kOverflow;
  out = static_cast<std::int32_t>(wire);
  return Fault::kNone;
}

}  // namespace corvane::wire
