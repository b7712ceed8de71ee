#include "corvane/resolver/internal/query_message.h"

#include <vector>

#include "corvane/automation/error.h"
#include "corvane/codec/internal/dotted_text.h"
#include "corvane/codec/internal/record_types.h"

namespace corvane::resolver {

namespace {

constexpr std::string_view kReverseZone = "in-addr.arpa";
constexpr std::size_t kAddressParts = 4;

}  // namespace

std::optional<std::string> ReverseName(std::string_view criteria) {
  const std::vector<std::string_view> parts = codec::SplitAtDots(criteria);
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
    question_.QTYPE(codec::kTypeA);
    question_.QCLASS(codec::kClassIN);
    const std::string text = criteria.ToText();
    if (std::optional<std::string> reverse = ReverseName(text)) {
      question_.QTYPE(codec::kTypePTR);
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
