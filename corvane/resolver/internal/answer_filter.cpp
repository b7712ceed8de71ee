#include "corvane/resolver/internal/answer_filter.h"

#include <cstdint>

#include "corvane/automation/object.h"

namespace corvane::resolver {

namespace {

constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kIdOffset = 0, kFlagsOffset = 2, kQdcountOffset = 4, kAncountOffset = 6;
constexpr unsigned kQrBit = 0x80;         // in the first flag byte
constexpr unsigned kOpcodeMask = 0x78;    // in the first flag byte
constexpr unsigned kRcodeMask = 0x0F;     // in the second flag byte
constexpr std::size_t kTypeAndClass = 4;  // after a question's name
// TYPE, CLASS, TTL and RDLENGTH, after a record's owner name.
constexpr std::size_t kRecordFixedPart = 10;
// A length byte with either of its top bits set is measured as a two-byte pointer.
constexpr unsigned kPointerMark = 0x40;

unsigned Byte(std::string_view s, std::size_t at) noexcept {
  return static_cast<unsigned char>(s[at]);
}

unsigned Word16(std::string_view s, std::size_t at) noexcept {
  return Byte(s, at) << 8 | Byte(s, at + 1);
}

// Whether the question at the start of `answer` is `asked`, an uncompressed name then type and
// class: the same label lengths, the label bytes equal ignoring ASCII letter case, type and class
// equal. The lengths of our own labels are below 64, so a pointer or any other length byte of
// the answer differs from them.
bool SameQuestion(std::string_view answer, std::string_view asked) noexcept {
  if (answer.size() < asked.size() || asked.size() < kTypeAndClass) return false;
  std::size_t at = 0;
  const std::size_t name_end = asked.size() - kTypeAndClass;
  while (at < name_end) {
    const std::size_t length = Byte(asked, at);
    if (at + 1 + length > name_end || Byte(answer, at) != length) return false;
    for (std::size_t i = at + 1; i <= at + length; ++i) {
      if (FoldAscii(answer[i]) != FoldAscii(asked[i])) return false;
    }
    at += length + 1;
  }
  return answer.compare(name_end, kTypeAndClass, asked, name_end, kTypeAndClass) == 0;
}

// Whether `count` records, walked as the decoder measures them (a name up to its zero byte or its
// first pointer, then TYPE, CLASS, TTL, RDLENGTH and the data), all end within the datagram. A
// record that runs past the end makes decoding fail, so such a datagram is never the answer.
bool RecordsFit(std::string_view datagram, std::size_t at, std::size_t count) noexcept {
  const std::size_t size = datagram.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (;;) {
      if (at >= size) return false;
      const unsigned length = Byte(datagram, at);
      if (length == 0) {
        at += 1;
        break;
      }
      if (length >= kPointerMark) {
        at += 2;
        break;
      }
      at += 1 + length;
    }
    if (at + kRecordFixedPart > size) return false;
    at += kRecordFixedPart + Word16(datagram, at + kRecordFixedPart - 2);
    if (at > size) return false;
  }
  return true;
}

// Whether the datagram ends with one OPT record at `at`: the root as its owner, TYPE 41, and its
// data to the datagram's end.
bool IsLoneOpt(std::string_view datagram, std::size_t at) noexcept {
  constexpr unsigned kTypeOpt = 41;
  if (datagram.size() < at + 1 + kRecordFixedPart || Byte(datagram, at) != 0) return false;
  if (Word16(datagram, at + 1) != kTypeOpt) return false;
  return at + 1 + kRecordFixedPart + Word16(datagram, at + 1 + kRecordFixedPart - 2) ==
         datagram.size();
}

}  // namespace

bool IsAnswerTo(std::string_view datagram, std::string_view query, bool simple_results) noexcept {
  if (datagram.size() < kHeaderLength || query.size() < kHeaderLength) return false;
  if (datagram.compare(kIdOffset, 2, query, kIdOffset, 2) != 0) return false;
  const unsigned flags = Byte(datagram, kFlagsOffset);
  if ((flags & kQrBit) == 0) return false;
  // A response to another kind of request (a NOTIFY, an UPDATE) answers no question of ours.
  if ((flags & kOpcodeMask) != (Byte(query, kFlagsOffset) & kOpcodeMask)) return false;

  std::size_t counted_records = 0, all_records = 0;
  for (std::size_t section = 0; section < 3; ++section) {
    const unsigned count = Word16(datagram, kAncountOffset + 2 * section);
    if (count > 0x7FFF) return false;
    if (section == 0 || !simple_results) counted_records += count;
    all_records += count;
  }
  const unsigned questions = Word16(datagram, kQdcountOffset);
  if (questions == 0) {
    // Some servers answer FORMERR or REFUSED without echoing the question (NSD for a class it
    // serves nothing in), with the OPT record that EDNS asks every answer to carry. Such an
    // answer is taken only when it says nothing else: with records it would let a forger who
    // does not know the question plant data.
    if ((Byte(datagram, kFlagsOffset + 1) & kRcodeMask) == 0) return false;
    return all_records == 0 || (all_records == 1 && Word16(datagram, kAncountOffset + 4) == 1 &&
                                IsLoneOpt(datagram, kHeaderLength));
  }
  if (questions != 1) return false;
  const std::string_view asked = query.substr(kHeaderLength);
  if (!SameQuestion(datagram.substr(kHeaderLength), asked)) return false;
  return RecordsFit(datagram, kHeaderLength + asked.size(), counted_records);
}

}  // namespace corvane::resolver
