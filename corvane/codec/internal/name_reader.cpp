#include "corvane/codec/internal/name_reader.h"

#include <array>
#include <cstring>
#include <optional>

#include "corvane/codec/internal/binary_utilities.h"

namespace corvane::wire {

namespace {

using rdata::Fault;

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

void Store(NameRead& out, Fault fault, Fault measure_fault, std::size_t wire_length,
           std::size_t text_length) noexcept {
  out.fault = fault;
  out.measure_fault = measure_fault;
  out.wire_length = static_cast<std::uint32_t>(wire_length);
  out.text_length = static_cast<std::uint32_t>(text_length);
}

// Where a name's text is made: a short name in a buffer of its own, copied to the caller's text
// once it is known to decode, so the text grows once rather than label by label; a long one
// goes on in the caller's text.
class TextSink {
 public:
  explicit TextSink(std::string* text) noexcept : text_(text) {}

  void Append(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  void Append(std::string_view s) {
    if (s.size() > sizeof buffer_ - used_) {
      Flush();
      if (s.size() > sizeof buffer_) {
        text_->append(s);
        return;
      }
    }
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  // The text made, `keep` characters of it, after the `base` characters that were there before.
  void Finish(std::size_t base, std::size_t keep) {
    if (text_->size() == base && keep <= used_) {
      text_->append(buffer_, keep);
      return;
    }
    Flush();
    text_->resize(base + keep);
  }

 private:
  void Flush() {
    text_->append(buffer_, used_);
    used_ = 0;
  }

  std::string* text_;
  std::size_t used_ = 0;
  char buffer_[256];
};

}  // namespace

namespace {

// Where `bytes` starts inside `reference`, when it is a stretch of it.
std::optional<std::size_t> OffsetIn(std::string_view bytes, std::string_view reference) noexcept {
  const auto b = reinterpret_cast<std::uintptr_t>(bytes.data());
  const auto r = reinterpret_cast<std::uintptr_t>(reference.data());
  if (b < r || b + bytes.size() > r + reference.size()) return std::nullopt;
  return b - r;
}

// The text of an ordinary name, in one tight loop: labels and a few pointers, each label's last
// byte not a dot, the text at most a buffer long. Such a name decodes without fault, loop or
// limit (a walk that reaches the zero byte revisited no offset), and its text is its labels
// joined by dots, so this is what the general walk would make of it; anything else returns
// false, having appended nothing, and the general walk decides.
bool AppendOrdinaryName(std::string_view bytes, std::size_t at, std::string_view reference,
                        std::string& text, std::size_t& wire_length, std::size_t& decoded) {
  constexpr int kMostPointers = 16;
  constexpr std::size_t kText = 256;
  constexpr std::size_t kLabelCopy = 64;  // at least the longest label, copied whole at once
  char buffer[kText + kLabelCopy];
  std::size_t used = 0, measured = 0;
  bool direct = true;
  int pointers = 0;
  std::string_view cur = bytes;
  std::size_t p = at;
  for (;;) {
    if (p >= cur.size()) return false;
    const std::uint8_t b = ByteAt(cur, p);
    if ((b & 0xC0) != 0) {
      if (p + 1 >= cur.size() || ++pointers > kMostPointers) return false;
      if (direct) {
        measured = p - at + 2;
        direct = false;
      }
      const std::size_t offset = static_cast<std::size_t>(b & 0x3F) << 8 | ByteAt(cur, p + 1);
      if (offset >= reference.size()) return false;
      cur = reference;
      p = offset;
      continue;
    }
    if (b == 0) {
      if (direct) measured = p - at + 1;
      break;
    }
    if (b > cur.size() - p - 1 || used + 1 + b > kText || cur[p + b] == '.') return false;
    if (used != 0) buffer[used++] = '.';
    // A fixed-size copy is a few vector moves where a copy of the label's own size is a call;
    // the bytes past the label are overwritten by what follows or left out of the text.
    if (cur.size() - p - 1 >= kLabelCopy) {
      std::memcpy(buffer + used, cur.data() + p + 1, kLabelCopy);
    } else {
      std::memcpy(buffer + used, cur.data() + p + 1, b);
    }
    used += b;
    p += 1 + static_cast<std::size_t>(b);
  }
  text.append(buffer, used);
  wire_length = measured;
  // Each label's length and one more, as the decoding limit counts: the text and a dot between
  // labels, and one for the last.
  decoded = used == 0 ? 0 : used + 1;
  return true;
}

}  // namespace

namespace {

// The other common name of a record, checked without text: labels where it stands, then its
// zero byte or a pointer to a name the memo knows. That is what the general walk below finds of
// it, without its bookkeeping for loops, limits and the rest; anything else returns false, with
// nothing stored, and the general walk decides.
bool MeasureKnownTail(std::string_view bytes, std::size_t at, std::string_view reference,
                      rdata::NameMemo& memo, NameRead& out) {
  std::size_t p = at, decoded = 0, joined = 0, keep = 0, measured = 0;
  for (;;) {
    if (p >= bytes.size()) return false;
    const std::uint8_t b = ByteAt(bytes, p);
    if ((b & 0xC0) != 0) {
      if (p + 1 >= bytes.size()) return false;
      const std::size_t offset = static_cast<std::size_t>(b & 0x3F) << 8 | ByteAt(bytes, p + 1);
      if (offset >= reference.size()) return false;
      const rdata::NameMemo::Entry* e = memo.Find(offset);
      if (e == nullptr || decoded + e->decoded > modBinaryUtilities::kMaxDecodedNameLength + 1) {
        return false;
      }
      decoded += e->decoded;
      if (e->joined != 0) {
        const std::size_t start = joined != 0 ? joined + 1 : 0;
        if (e->kept != 0) keep = start + e->kept;
        joined = start + e->joined;
      }
      measured = p - at + 2;
      break;
    }
    if (b == 0) {
      measured = p - at + 1;
      break;
    }
    // A label cut short, or one ending in a dot (whose text is trimmed), is left to the walk.
    if (b > bytes.size() - p - 1 || bytes[p + b] == '.') return false;
    decoded += b + 1u;
    if (decoded > modBinaryUtilities::kMaxDecodedNameLength + 1) return false;
    joined += joined != 0 ? b + 1u : b;
    keep = joined;
    p += b + 1u;
  }
  if (measured > kMeasureLimit) return false;
  Store(out, Fault::kNone, Fault::kNone, measured, keep);
  // Remembered as the general walk remembers a name that stands whole in the message.
  if (const std::optional<std::size_t> start = OffsetIn(bytes, reference)) {
    memo.Add({static_cast<std::uint32_t>(*start + at), static_cast<std::uint32_t>(decoded),
              static_cast<std::uint32_t>(joined), static_cast<std::uint32_t>(keep)});
  }
  return true;
}

}  // namespace

void AppendNameText(std::string_view bytes, std::size_t at, std::string_view reference,
                    std::string& out) {
  std::size_t wire_length = 0, decoded = 0;
  if (!AppendOrdinaryName(bytes, at, reference, out, wire_length, decoded)) {
    ReadName(bytes, at, reference, &out);
  }
}

void ReadNameInto(NameRead& out, std::string_view bytes, std::size_t at, std::string_view reference,
                  std::string* text, rdata::NameMemo* memo) {
  if (memo != nullptr &&
      (memo->message().data() != reference.data() || memo->message().size() != reference.size())) {
    memo = nullptr;  // a memo knows only the names of its own message
  }
  if (text != nullptr) {
    const std::size_t before = text->size();
    std::size_t wire_length = 0, decoded = 0;
    if (AppendOrdinaryName(bytes, at, reference, *text, wire_length, decoded)) {
      const std::size_t length = text->size() - before;
      Store(out, Fault::kNone, Fault::kNone, wire_length, length);
      // A name whose text is read (a question's) is remembered too, for the records that point
      // at it, when it stands whole in the message (see below).
      const std::optional<std::size_t> start = memo ? OffsetIn(bytes, reference) : std::nullopt;
      if (start && at + wire_length <= bytes.size()) {
        memo->Add({static_cast<std::uint32_t>(*start + at), static_cast<std::uint32_t>(decoded),
                   static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(length)});
      }
      return;
    }
    memo = nullptr;  // a memo knows lengths, not text
  }
  if (memo != nullptr && at + 1 < bytes.size() && (ByteAt(bytes, at) & 0xC0) != 0) {
    // The common name of a record: one pointer, to a name decoded before.
    const std::size_t offset =
        static_cast<std::size_t>(ByteAt(bytes, at) & 0x3F) << 8 | ByteAt(bytes, at + 1);
    if (offset < reference.size()) {
      if (const rdata::NameMemo::Entry* e = memo->Find(offset)) {
        Store(out, Fault::kNone, Fault::kNone, 2, e->kept);
        return;
      }
    }
  }
  if (memo != nullptr && MeasureKnownTail(bytes, at, reference, *memo, out)) return;
  std::size_t jump_decoded = 0, jump_joined = 0, jump_offset = 0;
  bool jumped = false, from_memo = false;
  const std::size_t base = text ? text->size() : 0;
  Fault fault = Fault::kNone, measure_fault = Fault::kNone;
  TextSink sink(text);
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
      if (direct) measure_fault = Fault::kInvalidArgument;
      if (fault == Fault::kNone) fault = Fault::kInvalidArgument;
      break;
    }
    const std::uint8_t b = ByteAt(cur, p);
    if ((b & 0xC0) != 0) {
      if (direct) {
        measured += 2;
        direct = false;
      }
      if (fault != Fault::kNone) break;
      const std::size_t offset =
          static_cast<std::size_t>(b & 0x3F) << 8 | (p + 1 < cur.size() ? ByteAt(cur, p + 1) : 0);
      if (offset >= reference.size()) {
        fault = Fault::kInvalidArgument;
        break;
      }
      if (!trail.Visit(offset)) {
        fault = Fault::kPointerLoop;
        break;
      }
      if (memo != nullptr) {
        if (const rdata::NameMemo::Entry* e = memo->Find(offset)) {
          // The rest of the name is known to decode; only the limit may still refuse it.
          if (decoded + e->decoded > modBinaryUtilities::kMaxDecodedNameLength + 1) {
            fault = Fault::kNameTooLong;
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
    if (fault == Fault::kNone) {
      decoded += b + 1u;
      if (decoded > modBinaryUtilities::kMaxDecodedNameLength + 1) {
        fault = Fault::kNameTooLong;
        // Measuring goes on to the end of the name where it stands; nothing more is decoded.
      } else {
        // The label is the bytes after its length byte, fewer if the bytes end sooner (the name
        // then fails at the next step).
        const std::string_view label = cur.substr(p + 1, b);
        if (joined != 0) ++joined;
        const std::size_t start = joined;
        if (text) {
          if (start != 0) sink.Append('.');
          sink.Append(label);
        }
        joined += label.size();
        std::size_t kept = label.size();
        while (kept != 0 && label[kept - 1] == '.') --kept;
        if (kept != 0) keep = start + kept;
      }
    }
    if (!direct && fault != Fault::kNone) break;
    p += b + 1u;
  }
  if (measure_fault == Fault::kNone && measured > kMeasureLimit) {
    measure_fault = Fault::kOverflow;
  }
  if (text) {
    if (fault == Fault::kNone) {
      sink.Finish(base, keep);
    } else {
      text->resize(base);  // nothing of a name that fails
    }
  }
  if (memo != nullptr && fault == Fault::kNone) {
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
  Store(out, fault, measure_fault, measured, fault == Fault::kNone ? keep : 0);
}

}  // namespace corvane::wire
