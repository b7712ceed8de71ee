#include "corvane/resolver/message_facts.h"

#include "corvane/codec/internal/name_walk.h"

namespace corvane {

namespace {

constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kTypeAndClass = 4;  // after a question's name
// TYPE, CLASS, TTL and RDLENGTH, after a record's owner name.
constexpr std::size_t kRecordFixed = 10;
constexpr std::uint16_t kTypeOpt = 41;
constexpr unsigned kRcodeFormErr = 1, kRcodeNotImp = 4;
constexpr unsigned kDoBit = 0x80;  // in the first byte of the OPT record's flags

unsigned Byte(std::string_view s, std::size_t at) noexcept {
  return static_cast<unsigned char>(s[at]);
}

std::uint16_t Word16(std::string_view s, std::size_t at) noexcept {
  return static_cast<std::uint16_t>(Byte(s, at) << 8 | Byte(s, at + 1));
}

bool Bit(unsigned byte, unsigned mask) noexcept { return (byte & mask) != 0; }

// Where the name at `at` ends where it stands, or 0 when it cannot be stepped over.
std::size_t NameEnd(std::string_view message, std::size_t at) noexcept {
  const wire::NameWalk walk = wire::StepOverName(message, at);
  return walk.ok() ? walk.end : 0;
}

}  // namespace

MessageFacts ReadHeaderFacts(std::string_view message) noexcept {
  MessageFacts f;
  if (message.size() < kHeaderLength) return f;
  f.has_header = true;
  f.id = Word16(message, 0);
  const unsigned high = Byte(message, 2), low = Byte(message, 3);
  f.qr = Bit(high, 0x80);
  f.opcode = static_cast<std::uint8_t>(high >> 3 & 0x0F);
  f.aa = Bit(high, 0x04);
  f.tc = Bit(high, 0x02);
  f.rd = Bit(high, 0x01);
  f.ra = Bit(low, 0x80);
  f.z = Bit(low, 0x40);
  f.ad = Bit(low, 0x20);
  f.cd = Bit(low, 0x10);
  f.header_rcode = static_cast<std::uint8_t>(low & 0x0F);
  f.rcode = f.header_rcode;
  f.qdcount = Word16(message, 4);
  f.ancount = Word16(message, 6);
  f.nscount = Word16(message, 8);
  f.arcount = Word16(message, 10);
  return f;
}

MessageFacts ReadMessageFacts(std::string_view message) noexcept {
  MessageFacts f = ReadHeaderFacts(message);
  if (!f.has_header) return f;
  std::size_t at = kHeaderLength;
  for (unsigned q = 0; q < f.qdcount; ++q) {
    const std::size_t end = NameEnd(message, at);
    if (end == 0 || message.size() - end < kTypeAndClass) return f;
    if (q == 0)
      f.question = MessageQuestion{at, end, Word16(message, end), Word16(message, end + 2)};
    at = end + kTypeAndClass;
  }
  // The answer and authority records are stepped over; the OPT record is in the additional.
  const unsigned before_additional = unsigned{f.ancount} + f.nscount;
  const unsigned records = before_additional + f.arcount;
  for (unsigned r = 0; r < records; ++r) {
    const std::size_t owner = at;
    const std::size_t end = NameEnd(message, at);
    if (end == 0 || message.size() - end < kRecordFixed) return f;
    const std::size_t data = end + kRecordFixed;
    const std::uint16_t rdlength = Word16(message, end + 8);
    if (message.size() - data < rdlength) return f;
    if (r >= before_additional && !f.edns && Byte(message, owner) == 0 &&
        Word16(message, end) == kTypeOpt) {
      // CLASS is the payload size; the TTL holds the extended RCODE, the version and the flags.
      MessageEdns edns;
      edns.udp_size = Word16(message, end + 2);
      edns.extended_rcode = static_cast<std::uint8_t>(Byte(message, end + 4));
      edns.version = static_cast<std::uint8_t>(Byte(message, end + 5));
      edns.dnssec_ok = Bit(Byte(message, end + 6), kDoBit);
      f.edns = edns;
      f.rcode = static_cast<std::uint16_t>(edns.extended_rcode << 4 | f.header_rcode);
    }
    at = data + rdlength;
  }
  f.sections_whole = true;
  return f;
}

bool RefusesEdns(const MessageFacts& facts) noexcept {
  return facts.has_header && (facts.rcode == kRcodeFormErr || facts.rcode == kRcodeNotImp);
}

}  // namespace corvane
