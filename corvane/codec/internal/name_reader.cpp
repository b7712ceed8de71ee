#include "corvane/codec/internal/name_reader.h"

#include <array>
#include <cstring>
#include <optional>

#include "corvane/codec/internal/binary_utilities.h"

namespace corvane::wire {

namespace {

using rdata::Fault;

constexpr std::size_t kMeasureLimit = 0x7FFF;  // a measure is a signed 16-bit length
constexpr std::size_t kPointerOffsets = 0x4000;

// The offsets that the pointers of one name have led to. A handful are kept in a list; a name
// with more pointers than that moves to a table of all 16384 offsets, cleared only then.
class PointerTrail {
 public:
  // False when the offset was reached before: the pointers form a loop.
  bool Visit(std::size_t offset) noexcept {
    if (!spilled_) {
      for (std::size_t i = 0; i < count_; ++i) {
        if (recent_[i] == offset) return false;
      }
      if (count_ < recent_.size()) {
        recent_[count_++] = static_cast<std::uint16_t>(offset);
        return true;
      }
      spilled_ = true;
      std::memset(seen_, 0, sizeof seen_);
      for (std::uint16_t o : recent_) Mark(o);
    }
    if ((seen_[offset / 8] >> (offset % 8) & 1) != 0) return false;
    Mark(offset);
    return true;
  }

 private:
  void Mark(std::size_t offset) noexcept {
    seen_[offset / 8] = static_cast<unsigned char>(seen_[offset / 8] | 1u << (offset % 8));
  }

  std::array<std::uint16_t, 8> recent_;  // the first count_ are set
  std::size_t count_ = 0;
  bool spilled_ = false;
  unsigned char seen_[kPointerOffsets / 8];  // cleared when first used
};

std::uint8_t ByteAt(std::string_view s, std::size_t at) noexcept {
  return static_cast<std::uint8_t>(s[at]);
}

}  // namespace

NameRead MeasureName(std::string_view bytes, std::size_t at) noexcept {
  NameRead r;
  std::size_t p = at, total = 0;
  for (;;) {
    if (p >= bytes.size()) {
      r.measure_fault = Fault::kInvalidArgument;
      return r;
    }
    const std::uint8_t b = ByteAt(bytes, p);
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
  if (total > kMeasureLimit) r.measure_fault = Fault::kOverflow;
  r.wire_length = static_cast<std::uint32_t>(total);
  return r;
}

namespace {

// Where `bytes` starts inside `reference`, when it is a stretch of it.
std::optional<std::size_t> OffsetIn(std::string_view bytes, std::string_view reference) noexcept {
  const auto b = reinterpret_cast<std::uintptr_t>(bytes.data());
  const auto r = reinterpret_cast<std::uintptr_t>(reference.data());
  if (b < r || b + bytes.size() > r + reference.size()) return std::nullopt;
  return b - r;
}

}  // namespace

NameRead ReadName(std::string_view bytes, std::size_t at, std::string_view reference,
                  std::string* text, rdata::NameMemo* memo) {
  NameRead r;
  if (text != nullptr || (memo != nullptr && (memo->message().data() != reference.data() ||
                                              memo->message().size() != reference.size()))) {
    memo = nullptr;  // a memo knows lengths, not text, and only of its own message
  }
  if (memo != nullptr && at + 1 < bytes.size() && (ByteAt(bytes, at) & 0xC0) != 0) {
    // The common name of a record: one pointer, to a name decoded before.
    const std::size_t offset =
        static_cast<std::size_t>(ByteAt(bytes, at) & 0x3F) << 8 | ByteAt(bytes, at + 1);
    if (offset < reference.size()) {
      if (const rdata::NameMemo::Entry* e = memo->Find(offset)) {
        r.wire_length = 2;
        r.text_length = e->kept;
        return r;
      }
    }
  }
  std::size_t jump_decoded = 0, jump_joined = 0, jump_offset = 0;
  bool jumped = false, from_memo = false;
  const std::size_t base = text ? text->size() : 0;
  std::string_view cur = bytes;
  std::size_t p = at;
  bool direct = true;        // still in `bytes`, before any pointer: the measure counts here
  std::size_t measured = 0;  // the measure so far
  std::size_t decoded = 0;   // each label's length plus one, against the decoding limit
  std::size_t joined = 0;    // characters of the joined text so far
  std::size_t keep = 0;      // how much of it stays once the dots that would end it are dropped
  PointerTrail trail;
  for (;;) {
    if (p >= cur.size()) {
      // The name runs out before its zero byte or pointer.
      if (direct) r.measure_fault = Fault::kInvalidArgument;
      if (r.fault == Fault::kNone) r.fault = Fault::kInvalidArgument;
      break;
    }
    const std::uint8_t b = ByteAt(cur, p);
    if ((b & 0xC0) != 0) {
      if (direct) {
        measured += 2;
        direct = false;
      }
      if (r.fault != Fault::kNone) break;
      const std::size_t offset =
          static_cast<std::size_t>(b & 0x3F) << 8 | (p + 1 < cur.size() ? ByteAt(cur, p + 1) : 0);
      if (offset >= reference.size()) {
        r.fault = Fault::kInvalidArgument;
        break;
      }
      if (!trail.Visit(offset)) {
        r.fault = Fault::kPointerLoop;
        break;
      }
      if (memo != nullptr) {
        if (const rdata::NameMemo::Entry* e = memo->Find(offset)) {
          // The rest of the name is known to decode; only the limit may still refuse it.
          if (decoded + e->decoded > modBinaryUtilities::kMaxDecodedNameLength + 1) {
            r.fault = Fault::kNameTooLong;
            break;
          }
          decoded += e->decoded;
          if (e->joined != 0) {
            const std::size_t start = joined != 0 ? joined + 1 : 0;
            if (e->kept != 0) keep = start + e->kept;
            joined = start + e->joined;
          }
          from_memo = !jumped;
          break;
        }
        if (!jumped) {
          jumped = true;
          jump_offset = offset;
          jump_decoded = decoded;
          jump_joined = joined;
        }
      }
      cur = reference;
      p = offset;
      continue;
    }
    if (b == 0) {
      if (direct) {
        measured += 1;
        direct = false;
      }
      break;
    }
    if (direct) measured += b + 1u;
    if (r.fault == Fault::kNone) {
      decoded += b + 1u;
      if (decoded > modBinaryUtilities::kMaxDecodedNameLength + 1) {
        r.fault = Fault::kNameTooLong;
        // Measuring goes on to the end of the name where it stands; nothing more is decoded.
      } else {
        // The label is the bytes after its length byte, fewer if the bytes end sooner (the name
        // then fails at the next step).
        const std::string_view label = cur.substr(p + 1, b);
        if (joined != 0) ++joined;
        const std::size_t start = joined;
        if (text) {
          if (start != 0) text->push_back('.');
          text->append(label);
        }
        joined += label.size();
        std::size_t kept = label.size();
        while (kept != 0 && label[kept - 1] == '.') --kept;
        if (kept != 0) keep = start + kept;
      }
    }
    if (!direct && r.fault != Fault::kNone) break;
    p += b + 1u;
  }
  if (r.measure_fault == Fault::kNone && measured > kMeasureLimit) {
    r.measure_fault = Fault::kOverflow;
  }
  r.wire_length = static_cast<std::uint32_t>(measured);
  if (text) text->resize(r.fault == Fault::kNone ? base + keep : base);
  r.text_length = r.fault == Fault::kNone ? static_cast<std::uint32_t>(keep) : 0;
  if (memo != nullptr && r.fault == Fault::kNone) {
    // The name as a whole, when it stands inside the message, and the name its first pointer led
    // to: both are now known to decode.
    // (Only a name whose wire form lies wholly in `bytes`: one cut short there, a pointer
    // missing its second byte, decodes otherwise than the same offset of the whole message.)
    const std::optional<std::size_t> start = OffsetIn(bytes, reference);
    if (start && at + measured <= bytes.size()) {
      memo->Add({static_cast<std::uint32_t>(*start + at), static_cast<std::uint32_t>(decoded),
                 static_cast<std::uint32_t>(joined), static_cast<std::uint32_t>(keep)});
    }
    if (jumped && !from_memo) {
      const std::size_t start = jump_joined != 0 ? jump_joined + 1 : 0;
      const std::size_t tail_joined = joined > jump_joined ? joined - start : 0;
      const std::size_t tail_kept = keep > jump_joined ? keep - start : 0;
      memo->Add({static_cast<std::uint32_t>(jump_offset),
                 static_cast<std::uint32_t>(decoded - jump_decoded),
                 static_cast<std::uint32_t>(tail_joined), static_cast<std::uint32_t>(tail_kept)});
    }
  }
  return r;
}

}  // namespace corvane::wire
