/*
 * Builds the bytes of a DNS query, a header followed by one question. ComposeQuery passes
 * simple-mode text to ReverseName, which splits it at dots and gives a reverse-lookup name, or
 * nothing when the text is to be asked as a host name. No state is kept between calls.
 */
#include "corvane/resolver/query_message.h"

#include <vector>

#include "corvane/automation/error.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/resolver/record_types.h"

namespace corvane::resolver {

namespace {

constexpr std::string_view kReverseZone = "in-addr.arpa";
constexpr std::size_t kAddressParts = 4;

// Every stretch between dots is a part, empty ones included; the empty text has no parts at all.
std::vector<std::string_view> SplitAtDots(std::string_view text) {
  // The parts are views into the caller's characters, which must outlive them.
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

std::optional<std::string> ReverseName(std::string_view criteria) {
  const std::vector<std::string_view> parts = SplitAtDots(criteria);
  for (std::string_view part : parts) {
    if (!automation::IsNumeric(part)) return std::nullopt;
  }
  // Only all-numeric text gets here, so "10.1" raises instead of being asked as a host name; so
  // does empty text, having no parts.
  if (parts.size() < kAddressParts) errors::RaiseSubscriptOutOfRange();
  std::string name;
  for (std::size_t i = kAddressParts; i-- > 0;) {
    name.append(parts[i]);
    name.push_back('.');
  }
  name.append(kReverseZone);
  return name;
}

std::string ComposeQuery(std::int32_t identifier, const Value& criteria, bool simple_results,
                         std::int16_t query_type, std::int16_t query_class) {
  NS_MessageHeader header;
  header.ID(identifier);
  header.RD(1);
  header.QDCOUNT(1);

  NS_Question question;
  if (simple_results) {
    question.QTYPE(kTypeA);
    question.QCLASS(kClassIN);
    const std::string text = criteria.ToText();
    if (std::optional<std::string> reverse = ReverseName(text)) {
      // Replaces the A type set above; the class stays IN.
      question.QTYPE(kTypePTR);
      question.QNAME(*reverse);
    } else {
      question.QNAME(text);
    }
  } else {
    question.QTYPE(query_type);
    question.QCLASS(query_class);
    question.QNAME(criteria);
  }
  return header.Raw() + question.Raw();
}

}  // namespace corvane::resolver
