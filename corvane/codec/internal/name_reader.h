#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/codec/record_data.h"

// Domain names in wire form: decoded once, with their wire length and their text together.
namespace corvane::wire {

struct NameRead {
  // Why decoding (following pointers into the reference) failed, if it did.
  rdata::Fault fault = rdata::Fault::kNone;
  // Why measuring the name where it stands (pointers not followed) failed, if it did: a name
  // that runs past the end, or one longer than 32767 bytes.
  rdata::Fault measure_fault = rdata::Fault::kNone;
  // The bytes up to and including the zero byte or the two-byte pointer that ends the name.
  std::uint32_t wire_length = 0;
  // Characters of the dotted text.
  std::uint32_t text_length = 0;

  constexpr bool ok() const noexcept {
    return fault == rdata::Fault::kNone && measure_fault == rdata::Fault::kNone;
  }
};

}  // namespace corvane::wire

namespace corvane::rdata {

// Names that decoded without fault in one message, by the offset in the message where each
// starts. Decoding from one offset always goes the same way, so a pointer to such an offset ends
// the walk at once: what follows it is known to end, and its lengths are remembered. A message
// holds few distinct names (the question's, a zone's), so a small table keeps the common ones,
// one slot per offset's hash, a newer name taking the place of an older one.
class NameMemo {
 public:
  struct Entry {
    std::uint32_t offset;
    std::uint32_t decoded;  // the label lengths plus one each, as the decoding limit counts
    std::uint32_t joined;   // characters of the labels joined by dots
    std::uint32_t kept;     // what stays of them once the dots that would end the name go
  };

  // The memo of names in `message`; it is only ever asked about that message.
  explicit NameMemo(std::string_view message) noexcept : message_(message) {}

  std::string_view message() const noexcept { return message_; }
  const Entry* Find(std::size_t offset) const noexcept {
    const std::size_t slot = Slot(offset);
    const Entry& e = entries_[slot];
    return (used_ >> slot & 1) != 0 && e.offset == offset ? &e : nullptr;
  }
  void Add(const Entry& e) noexcept {
    const std::size_t slot = Slot(e.offset);
    entries_[slot] = e;
    used_ |= std::uint32_t{1} << slot;
  }

 private:
  static constexpr std::size_t kSlots = 32;  // one bit each in used_
  static std::size_t Slot(std::size_t offset) noexcept { return (offset * 7) % kSlots; }

  std::string_view message_;
  // Which slots hold a name; the others are never read, so a new memo sets no entry.
  std::uint32_t used_ = 0;
  std::array<Entry, kSlots> entries_;
};

}  // namespace corvane::rdata

namespace corvane::wire {

// Decodes the name that starts at offset `at` of `bytes`, following compression pointers into
// `reference`, and appends its dotted text to `text` when one is given (nothing is appended when
// decoding fails). The text joins the labels with "." and drops the dots that would end it, at
// every level of the name, as the recursive definition does; label bytes are taken as they are.
// Bytes after the end of the name are never read.
//
// The loop guard: decoding from one offset of the reference always goes the same way, so
// reaching an offset a second time can only be a loop, and refusing exactly that stops every
// loop and no loop-free name. The few pointers of a real name are remembered in a short list;
// only a name with many pointers pays for a table of every offset.
//
// With a memo of the same reference (and no text wanted), names already decoded need no second
// walk, and the names decoded here are remembered.
//
// The work is done by ReadNameInto, which stores the result where the caller keeps it: a result
// returned whole is put together in memory a field at a time and then loaded at once, which
// stalls the processor on every name.
void ReadNameInto(NameRead& out, std::string_view bytes, std::size_t at, std::string_view reference,
                  std::string* text = nullptr, rdata::NameMemo* memo = nullptr);
inline NameRead ReadName(std::string_view bytes, std::size_t at, std::string_view reference,
                         std::string* text = nullptr, rdata::NameMemo* memo = nullptr) {
  NameRead r;
  ReadNameInto(r, bytes, at, reference, text, memo);
  return r;
}

// Appends the text of a name known to decode (one stored as a place in its message after it
// decoded there), as ReadName would: ordinary names in a short loop of their own, the rest
// through ReadName.
void AppendNameText(std::string_view bytes, std::size_t at, std::string_view reference,
                    std::string& out);

// A measure is a signed 16-bit length.
inline constexpr std::size_t kMeasureLimit = 0x7FFF;

// The wire length of the name at `at` without decoding it (pointers not followed): the
// measure_fault and wire_length of ReadName.
inline NameRead MeasureName(std::string_view bytes, std::size_t at) noexcept {
  NameRead r;
  std::size_t p = at, total = 0;
  for (;;) {
    if (p >= bytes.size()) {
      r.measure_fault = rdata::Fault::kInvalidArgument;
      return r;
    }
    const auto b = static_cast<std::uint8_t>(bytes[p]);
    if ((b & 0xC0) != 0) {
      total += 2;
      break;
    }
    if (b == 0) {
      total += 1;
      break;
    }
    total += b + 1u;
    p += b + 1u;
  }
  if (total > kMeasureLimit) r.measure_fault = rdata::Fault::kOverflow;
  r.wire_length = static_cast<std::uint32_t>(total);
  return r;
}

}  // namespace corvane::wire
