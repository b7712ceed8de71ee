#include "corvane/resolver/internal/query_message.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <array>

#include "corvane/automation/error.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/presentation_name.h"

namespace corvane::resolver {

namespace {

constexpr std::string_view kReverseZone = "in-addr.arpa";
constexpr std::string_view kReverseZone6 = "ip6.arpa";
constexpr std::size_t kIPv6Bytes = 16;
constexpr std::size_t kAddressParts = 4;
constexpr std::size_t kLongestLabel = 63;
constexpr std::size_t kLongestName = 255;  // in wire form
constexpr std::size_t kHeaderLength = 12;
// A question's bytes beyond its dotted name: the first length byte, the root, type and class.
constexpr std::size_t kQuestionOverhead = 6;
constexpr std::size_t kTypeAndClass = 4;
// The OPT pseudo-record: the root as its owner, TYPE 41, the payload size in CLASS, the extended
// RCODE, version and flags in TTL, no options (RFC 6891 6.1.2).
constexpr std::size_t kOptLength = 11;
constexpr unsigned kTypeOpt = 41;
constexpr unsigned kEdnsVersion = 0;
constexpr unsigned kDnssecOkBit = 0x8000;  // in the flags, the TTL's lower half

void AppendWord16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

}  // namespace

std::optional<std::string> ReverseName(std::string_view criteria) {
  // Every query passes here, so the pieces are visited in place rather than collected.
  std::array<std::string_view, kAddressParts> first{};
  std::size_t count = 0;
  // The empty text has no pieces at all; otherwise every stretch between dots is one.
  for (std::string_view rest = criteria; !rest.empty() || count != 0;) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (!automation::IsNumeric(part)) return std::nullopt;
    if (count < kAddressParts) first[count] = part;
    ++count;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (count < kAddressParts) errors::RaiseSubscriptOutOfRange();
  std::string name;
  name.reserve(criteria.size() + kReverseZone.size() + 1);
  for (std::size_t i = kAddressParts; i-- > 0;) {
    name.append(first[i]);
    name.push_back('.');
  }
  name.append(kReverseZone);
  return name;
}

std::optional<std::string> ReverseName6(std::string_view criteria) {
  std::array<unsigned char, kIPv6Bytes> address{};
  // The system reads a C string: a text with a zero byte inside is no address, whatever
  // stands before it.
  if (criteria.find(':') == std::string_view::npos ||
      criteria.find('\0') != std::string_view::npos ||
      ::inet_pton(AF_INET6, std::string(criteria).c_str(), address.data()) != 1) {
    return std::nullopt;
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string name;
  name.reserve(4 * kIPv6Bytes + kReverseZone6.size());
  for (std::size_t i = kIPv6Bytes; i-- > 0;) {
    name += kHex[address[i] & 0x0F];
    name += '.';
    name += kHex[address[i] >> 4];
    name += '.';
  }
  name.append(kReverseZone6);
  return name;
}

std::string_view WithoutTrailingDot(std::string_view name) noexcept {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

void CheckSendableName(std::string_view name) {
  if (name.empty()) return;  // the root
  // Each label takes its length byte and its bytes; the root label ends the name.
  std::size_t wire_length = 1;
  for (std::string_view rest = name;;) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > kLongestLabel) errors::RaiseInvalidArgument();
    wire_length += 1 + label.size();
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (wire_length > kLongestName) errors::RaiseInvalidArgument();
}

std::string_view HeaderAndQuestion(std::string_view wire) noexcept {
  std::size_t at = kHeaderLength;
  while (at < wire.size() && wire[at] != 0) at += 1 + static_cast<unsigned char>(wire[at]);
  const std::size_t end = at + 1 + kTypeAndClass;
  return end <= wire.size() ? wire.substr(0, end) : wire;
}

QueryMessage::QueryMessage(std::int32_t identifier, const Value& criteria, bool simple_results,
                           std::int16_t query_type, std::int16_t query_class, ReverseForms reverse,
                           NameForm name_form) {
  // The field is signed; the wire carries the same 16 bits.
  header_.ID(static_cast<std::int16_t>(static_cast<std::uint16_t>(identifier)));
  header_.RD(1);
  header_.QDCOUNT(1);

  const std::string text = criteria.ToText();
  if (simple_results) {
    question_.QTYPE(codec::kTypeA);
    question_.QCLASS(codec::kClassIN);
    std::optional<std::string> name = ReverseName(text);
    if (!name && reverse == ReverseForms::kIPv4AndIPv6) name = ReverseName6(text);
    if (name) {
      question_.QTYPE(codec::kTypePTR);
      question_.QNAME(*name);
      return;
    }
  } else {
    question_.QTYPE(query_type);
    question_.QCLASS(query_class);
  }
  if (name_form == NameForm::kPresentation) {
    // Presentation form has its own final dot, which an escape may keep from being one.
    presented_name_ = WireNameFromPresentation(text);
    return;
  }
  question_.QNAME(std::string(WithoutTrailingDot(text)));
}

void QueryMessage::Edns(const EdnsOptions& options) {
  edns_ = options;
  header_.ARCOUNT(1);
}

void QueryMessage::RecursionDesired(bool desired) { header_.RD(desired ? 1 : 0); }

std::string QueryMessage::Wire() const {
  if (presented_name_ && !*presented_name_) errors::RaiseInvalidArgument();
  if (!presented_name_) CheckSendableName(question_.QNAME());
  // One buffer for every part: the header's 12 bytes, the question, and the OPT record if any.
  std::string wire;
  wire.reserve(kHeaderLength + question_.QNAME().size() + kQuestionOverhead +
               (presented_name_ ? (*presented_name_)->size() : 0) + (edns_ ? kOptLength : 0));
  header_.AppendRaw(wire);
  if (presented_name_) {
    wire.append(**presented_name_);
    AppendWord16(wire, static_cast<std::uint16_t>(question_.QTYPE()));
    AppendWord16(wire, static_cast<std::uint16_t>(question_.QCLASS()));
  } else {
    question_.AppendRaw(wire);
  }
  if (edns_) {
    wire.push_back('\0');  // the root
    AppendWord16(wire, kTypeOpt);
    AppendWord16(wire, edns_->udp_payload_size);
    wire.push_back('\0');  // extended RCODE: a query has none
    wire.push_back(static_cast<char>(kEdnsVersion));
    AppendWord16(wire, edns_->dnssec_ok ? kDnssecOkBit : 0);
    AppendWord16(wire, 0);  // RDLENGTH: no options
  }
  return wire;
}

}  // namespace corvane::resolver
