#include "corvane/resolver/internal/query_message.h"

#include <vector>

#include "corvane/automation/error.h"
#include "corvane/resolver/internal/record_types.h"

namespace corvane::resolver {

namespace {

constexpr std::string_view kReverseZone = "in-addr.arpa";
constexpr std::size_t kAddressParts = 4;

// Every stretch between dots is a part, empty ones included; the empty text has no parts at all.
std::vector<std::string_view> SplitAtDots(std::string_view text) {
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
  if (parts.size() < kAddressParts) errors::RaiseSubscriptOutOfRange();
  std::string name;
  for (std::size_t i = kAddressParts; i-- > 0;) {
    name.append(parts[i]);
    name.push_back('.');
  }
  name.append(kReverseZone);
  return name;
}

QueryMessage::QueryMessage(std::int32_t identifier, const Value& criteria, bool simple_results,
                           std::int16_t query_type, std::int16_t query_class) {
  header_.ID(identifier);
  header_.RD(1);
  header_.QDCOUNT(1);

  if (simple_results) {
    question_.QTYPE(kTypeA);
    question_.QCLASS(kClassIN);
    const std::string text = criteria.ToText();
    if (std::optional<std::string> reverse = ReverseName(text)) {
      question_.QTYPE(kTypePTR);
      question_.QNAME(*reverse);
    } else {
      question_.QNAME(text);
    }
  } else {
    question_.QTYPE(query_type);
    question_.QCLASS(query_class);
    question_.QNAME(criteria);
  }
}

}  // namespace corvane::resolver
