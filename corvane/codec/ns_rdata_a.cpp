#include "corvane/codec/ns_rdata_a.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/automation/identifiers.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/dotted_text.h"

namespace corvane {

namespace {

constexpr std::string_view kUnspecified = "0.0.0.0";
constexpr std::size_t kParts = 4;

// A part as the 16-bit integer that the ordinary conversion makes of it (kTypeMismatch or
// kOverflow when it cannot).
std::int16_t PartValue(std::string_view part) { return Value(part).ToInt16(); }

}  // namespace

void NS_RDATA_A::ADDRESS(const Value& v) {
  // Stored before it is checked: a part that fails to convert leaves the rejected text behind.
  address_ = v.ToText();
  std::vector<std::string_view> parts = codec::SplitAtDots(address_);
  if (parts.size() != kParts) {
    address_ = kUnspecified;
    errors::Raise(errors::kAddressFormat);
  }
  for (std::string_view part : parts) {
    std::int16_t whole = PartValue(part);
    if (whole != Value(part).ToDouble()) {
      address_ = kUnspecified;
      errors::Raise(errors::kAddressFormat);
    }
  }
}

std::string NS_RDATA_A::Raw() const {
  std::string out;
  for (std::string_view part : codec::SplitAtDots(ADDRESS())) {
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
    // Reading a byte that is not there raises kInvalidArgument before anything is stored.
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
      identifiers::kNS_RDATA_A.class_id,
      identifiers::kNS_RDATA_A.interface_id,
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
