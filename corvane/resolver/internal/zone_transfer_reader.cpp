#include "corvane/resolver/internal/zone_transfer_reader.h"

#include <utility>

#include "corvane/codec/internal/name_walk.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/query_message.h"
#include "corvane/resolver/message_facts.h"

namespace corvane::resolver {

namespace {

constexpr std::uint16_t kTypeSoa = 6, kTypeOpt = 41, kTypeIxfr = 251, kTypeAxfr = 252;
constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kTypeAndClass = 4;
// TYPE, CLASS, TTL and RDLENGTH, after a record's owner name.
constexpr std::size_t kRecordFixedPart = 10;
// SERIAL, REFRESH, RETRY, EXPIRE and MINIMUM, after the SOA's two names.
constexpr std::size_t kSoaNumbers = 20;
constexpr std::uint16_t kDnssecOkBit = 0x8000;
constexpr std::uint32_t kHalfSerialSpace = 0x80000000U;

unsigned Byte(std::string_view s, std::size_t at) noexcept {
  return static_cast<unsigned char>(s[at]);
}
std::uint16_t Word16(std::string_view s, std::size_t at) noexcept {
  return static_cast<std::uint16_t>(Byte(s, at) << 8 | Byte(s, at + 1));
}
std::uint32_t Word32(std::string_view s, std::size_t at) noexcept {
  return std::uint32_t{Word16(s, at)} << 16 | Word16(s, at + 2);
}

void Append16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}
void Append32(std::string& out, std::uint32_t value) {
  Append16(out, static_cast<std::uint16_t>(value >> 16));
  Append16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

// Serial number arithmetic (RFC 1982): whether `a` is at or before `b`.
bool SerialAtOrBefore(std::uint32_t a, std::uint32_t b) noexcept {
  return a == b || static_cast<std::uint32_t>(b - a) < kHalfSerialSpace;
}

}  // namespace

std::string TransferQuery(std::uint16_t identifier, std::string_view wire_zone, std::uint16_t klass,
                          std::optional<std::uint32_t> ixfr_serial, std::uint16_t edns_buffer_size,
                          bool dnssec_ok) {
  const bool edns = edns_buffer_size > 0 || dnssec_ok;
  std::string q;
  Append16(q, identifier);
  Append16(q, 0);  // a standard query; a transfer asks nothing recursive
  Append16(q, 1);
  Append16(q, 0);
  Append16(q, ixfr_serial ? 1 : 0);
  Append16(q, edns ? 1 : 0);
  q.append(wire_zone);
  Append16(q, ixfr_serial ? kTypeIxfr : kTypeAxfr);
  Append16(q, klass);
  if (ixfr_serial) {
    constexpr std::uint16_t kPointerToQuestion = 0xC000 | kHeaderLength;
    Append16(q, kPointerToQuestion);
    Append16(q, kTypeSoa);
    Append16(q, klass);
    Append32(q, 0);  // TTL
    Append16(q, 2 + kSoaNumbers);
    q.push_back('\0');  // MNAME: the root
    q.push_back('\0');  // RNAME: the root
    Append32(q, *ixfr_serial);
    for (int i = 0; i < 4; ++i) Append32(q, 0);
  }
  if (edns) {
    q.push_back('\0');
    Append16(q, kTypeOpt);
    Append16(q, edns_buffer_size > 0 ? edns_buffer_size : 1232);
    Append32(q, dnssec_ok ? kDnssecOkBit : 0);  // extended RCODE 0, version 0, the DO bit
    Append16(q, 0);
  }
  return q;
}

TransferReader::TransferReader(std::string query, std::optional<std::uint32_t> ixfr_serial)
    : query_(std::move(query)),
      header_and_question_(HeaderAndQuestion(query_)),
      ixfr_serial_(ixfr_serial) {}

TransferReader::Verdict TransferReader::Malformed(std::string reason) {
  reason_ = std::move(reason);
  return Verdict::kMalformed;
}

TransferReader::Verdict TransferReader::Take(std::string_view message) {
  const Progress before = progress_;
  const Verdict verdict = Judge(message);
  if (verdict == Verdict::kMalformed) progress_ = before;
  return verdict;
}

TransferReader::Verdict TransferReader::Judge(std::string_view message) {
  const MessageFacts facts = ReadMessageFacts(message);
  if (!facts.has_header) return Malformed("shorter than a DNS header");
  if (facts.id != Word16(query_, 0)) return Malformed("the identifier is not the query's");
  if (!facts.qr) return Malformed("QR is clear: the message is no response");
  if (facts.opcode != 0) return Malformed("the OPCODE is not the query's");
  const bool first = progress_.messages == 0;
  // The first message echoes the question exactly; a later one may carry it too, or none.
  if (first || facts.qdcount > 0) {
    if (!IsAnswerTo(message, header_and_question_, false)) {
      return Malformed(facts.qdcount == 0     ? "the first message carries no question"
                       : facts.sections_whole ? "the question is not the one asked"
                                              : "a record runs past the end of the message");
    }
  } else if (!facts.sections_whole) {
    return Malformed("a record runs past the end of the message");
  }
  ++progress_.messages;
  if (facts.rcode != 0) {
    rcode_ = facts.rcode;
    return Verdict::kRefused;
  }
  std::size_t at = facts.question ? facts.question->name_end + kTypeAndClass : kHeaderLength;
  for (std::uint16_t i = 0; i < facts.ancount; ++i) {
    // The sections are whole (checked above), so every step stays within the message; the
    // owner name is followed through its pointers too, as printing it will.
    const wire::NameWalk owner =
        wire::WalkName(message, at, message, true, [](std::string_view) {});
    if (!owner.ok()) return Malformed("a record's owner name is malformed");
    at = owner.end;
    const std::uint16_t type = Word16(message, at);
    const std::size_t length = Word16(message, at + kRecordFixedPart - 2);
    at += kRecordFixedPart;
    if (const std::optional<Verdict> verdict = Record(message, type, at, length)) return *verdict;
    at += length;
  }
  if (first && progress_.records == 0) return Malformed("the first message holds no record");
  return Verdict::kMore;
}

std::optional<TransferReader::Verdict> TransferReader::Record(std::string_view message,
                                                              std::uint16_t type, std::size_t data,
                                                              std::size_t data_length) {
  const std::size_t index = progress_.records++;
  std::optional<std::uint32_t> serial;
  if (type == kTypeSoa) {
    const wire::NameWalk mname = wire::StepOverName(message, data);
    const wire::NameWalk rname =
        mname.ok() ? wire::StepOverName(message, mname.end) : wire::NameWalk{};
    if (!mname.ok() || !rname.ok() || rname.end + kSoaNumbers != data + data_length) {
      return Malformed("an SOA record's data is not two names and five numbers");
    }
    serial = Word32(message, rname.end);
  }
  if (index == 0) {
    if (!serial) return Malformed("the first record is no SOA");
    progress_.first_serial = serial;
    // An IXFR answered by the SOA alone: the zone has not changed since the serial asked from.
    if (ixfr_serial_ && SerialAtOrBefore(*serial, *ixfr_serial_)) return Verdict::kComplete;
    return std::nullopt;
  }
  if (index == 1 && ixfr_serial_ && serial) {
    // The old serial: the changes follow, each a deletion and an addition opened by an SOA.
    progress_.incremental = true;
    return std::nullopt;
  }
  if (!serial) return std::nullopt;
  if (progress_.incremental) {
    // The first SOA with the new serial opens the last additions; the second closes them.
    if (*serial == *progress_.first_serial && ++progress_.repeats == 2) return Verdict::kComplete;
    return std::nullopt;
  }
  if (*serial != *progress_.first_serial)
    return Malformed("the closing SOA's serial is not the first's");
  return Verdict::kComplete;
}

}  // namespace corvane::resolver
