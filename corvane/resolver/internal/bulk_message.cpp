#include "corvane/resolver/internal/bulk_message.h"

#include <cstddef>

namespace corvane::resolver {

namespace {

constexpr std::size_t kFlagsOffset = 2;
constexpr unsigned kRdBit = 0x01;      // in the first flag byte
constexpr unsigned kTcBit = 0x02;      // in the first flag byte
constexpr unsigned kRcodeMask = 0x0F;  // in the second flag byte
constexpr unsigned kRcodeFormErr = 1, kRcodeNotImp = 4;
constexpr std::size_t kQdcountOffset = 4, kAncountOffset = 6, kNscountOffset = 8,
                      kArcountOffset = 10;
constexpr unsigned kTypeOpt = 41;
constexpr unsigned kCompressionMark = 0xC0;
// A record after its owner: TYPE, CLASS, TTL, RDLENGTH.
constexpr std::size_t kRecordFixed = 10;

unsigned Byte(std::string_view bytes, std::size_t at) noexcept {
  return static_cast<unsigned char>(bytes[at]);
}

unsigned Word16(std::string_view bytes, std::size_t at) noexcept {
  return (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
}

// Where the name at `at` ends; npos when it runs past the end.
std::size_t SkipName(std::string_view bytes, std::size_t at) noexcept {
  while (at < bytes.size()) {
    const unsigned length = Byte(bytes, at);
    if (length == 0) return at + 1;
    if ((length & kCompressionMark) == kCompressionMark) {
      return at + 2 <= bytes.size() ? at + 2 : std::string_view::npos;
    }
    at += 1 + length;
  }
  return std::string_view::npos;
}

}  // namespace

void WriteQuery(std::string& out, std::string_view wire_name, std::uint16_t type,
                std::uint16_t klass, std::string_view opt) {
  // Every query of a stream passes here: whole pieces are appended, not byte by byte. The
  // header: the identifier (set per try), a standard query with recursion desired, one question,
  // no answer or authority record, and the OPT record when there is one.
  const char header[kDnsHeaderLength] = {0, 0, static_cast<char>(kRdBit),
                                         0, 0, 1,
                                         0, 0, 0,
                                         0, 0, static_cast<char>(opt.empty() ? 0 : 1)};
  const char type_and_class[4] = {static_cast<char>(type >> 8), static_cast<char>(type & 0xFF),
                                  static_cast<char>(klass >> 8), static_cast<char>(klass & 0xFF)};
  out.clear();
  out.reserve(sizeof header + wire_name.size() + sizeof type_and_class + opt.size());
  out.append(header, sizeof header);
  out.append(wire_name);
  out.append(type_and_class, sizeof type_and_class);
  out.append(opt);
}

void SetIdentifier(std::string& query, std::uint16_t identifier) noexcept {
  query[0] = static_cast<char>(identifier >> 8);
  query[1] = static_cast<char>(identifier & 0xFF);
}

void DropOpt(std::string& query, std::size_t header_and_question) noexcept {
  query.resize(header_and_question);
  query[kArcountOffset] = '\0';
  query[kArcountOffset + 1] = '\0';
}

bool IsTruncated(std::string_view answer) noexcept {
  return answer.size() > kFlagsOffset && (Byte(answer, kFlagsOffset) & kTcBit) != 0;
}

bool RefusesEdns(std::string_view answer) noexcept {
  if (answer.size() <= kFlagsOffset + 1) return false;
  const unsigned rcode = Byte(answer, kFlagsOffset + 1) & kRcodeMask;
  return rcode == kRcodeFormErr || rcode == kRcodeNotImp;
}

int FullRcode(std::string_view answer) noexcept {
  if (answer.size() < kDnsHeaderLength) return 0;
  const int low = static_cast<int>(Byte(answer, kFlagsOffset + 1) & kRcodeMask);
  std::size_t at = kDnsHeaderLength;
  for (unsigned q = Word16(answer, kQdcountOffset); q > 0; --q) {
    at = SkipName(answer, at);
    if (at == std::string_view::npos || at + 4 > answer.size()) return low;
    at += 4;
  }
  // The answer and authority records are passed over; the OPT record is in the additional.
  const unsigned before_additional =
      Word16(answer, kAncountOffset) + Word16(answer, kNscountOffset);
  const unsigned additional = Word16(answer, kArcountOffset);
  for (unsigned r = 0; r < before_additional + additional; ++r) {
    const std::size_t owner = at;
    at = SkipName(answer, at);
    if (at == std::string_view::npos || at + kRecordFixed > answer.size()) return low;
    const bool opt =
        r >= before_additional && Byte(answer, owner) == 0 && Word16(answer, at) == kTypeOpt;
    // The TTL's first byte holds the upper eight bits of the RCODE.
    if (opt) return static_cast<int>(Byte(answer, at + 4) << 4) | low;
    at += kRecordFixed + Word16(answer, at + 8);
  }
  return low;
}

}  // namespace corvane::resolver
