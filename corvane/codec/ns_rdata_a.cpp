#include "corvane/codec/ns_rdata_a.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/codec/internal/binary_utilities.h"

namespace corvane {

namespace {

constexpr std::string_view kBadFormat = "Address must be in x.x.x.x format.";
constexpr std::string_view kUnspecified = "0.0.0.0";
constexpr std::size_t kParts = 4;

// The pieces between the dots; the empty text has none at all.
std::vector<std::string_view> SplitAtDots(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  for (;;) {
    std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

// A part as the 16-bit integer that the ordinary conversion makes of it (13 or 6 when it cannot).
std::int16_t PartValue(std::string_view part) { return Value(part).ToInt16(); }

}  // namespace

void NS_RDATA_A::ADDRESS(const Value& v) {
  // Stored before it is checked: a part that fails to convert leaves the rejected text behind.
  address_ = v.ToText();
  std::vector<std::string_view> parts = SplitAtDots(address_);
  if (parts.size() != kParts) {
    address_ = kUnspecified;
    errors::Raise(std::string(kBadFormat));
  }
  for (std::string_view part : parts) {
    std::int16_t whole = PartValue(part);
    if (whole != Value(part).ToDouble()) {
      address_ = kUnspecified;
      errors::Raise(std::string(kBadFormat));
    }
  }
}

std::string NS_RDATA_A::Raw() const {
  std::string out;
  for (std::string_view part : SplitAtDots(ADDRESS())) {
    std::int16_t octet = PartValue(part);
    if (octet < 0 || octet > 255) errors::RaiseInvalidArgument();
    out.push_back(static_cast<char>(octet));
  }
  return out;
}

void NS_RDATA_A::Raw(const Value& v) {
  TextRef bytes = v.ToTextRef();
  std::string text;
  for (std::int32_t position = 1; position <= static_cast<std::int32_t>(kParts); ++position) {
    // Reading a byte that is not there raises 5 before anything is stored.
    std::int16_t octet = modBinaryUtilities::GetByte(*bytes, position);
    if (position > 1) text += '.';
    text += std::to_string(octet);
  }
  ADDRESS(text);
}

const TypeInfo& NS_RDATA_A::TypeInformation() {
  using M = Members<NS_RDATA_A>;
  static const TypeInfo info{
      "NS_RDATA_A",
      "_NS_RDATA_A",
      "3f0c2a61-8d4e-4b7a-9c15-5a1e00000105",
      "3f0c2a61-8d4e-4b7a-9c15-5a1e10000105",
      false,
      {
          M::Get("ADDRESS", [](NS_RDATA_A& a) { return a.ADDRESS(); }),
          M::Put("ADDRESS", [](NS_RDATA_A& a, const Value& v) { a.ADDRESS(v); }),
          M::Get("Raw", [](NS_RDATA_A& a) { return a.Raw(); }),
          M::Put("Raw", [](NS_RDATA_A& a, const Value& v) { a.Raw(v); }),
          M::Put("Reference", [](NS_RDATA_A& a, const Value& v) { a.Reference(v); }),
      }};
  return info;
}

}  // namespace corvane
