/*
 * Holds an IPv4 address in one of two forms: the four octets of a decoded record, or the text a
 * caller wrote. While text_ is set it wins over the octets, both for reading the address and for
 * composing; decoding fills the octets and drops the text. The range of the parts is checked only
 * on composing, so an address that was accepted can still fail in Raw.
 */
#include "corvane/codec/ns_rdata_a.h"
#include "corvane/automation/identifiers.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/automation/identifiers.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/dotted_text.h"

namespace corvane {

namespace {

constexpr std::size_t kParts = 4;

// A part as the 16-bit integer that the ordinary conversion makes of it (kTypeMismatch or
// kOverflow when it cannot).
std::int16_t PartValue(std::string_view part) { return Value(part).ToInt16(); }

}  // namespace

std::string NS_RDATA_A::ADDRESS() const {
  std::string out;
  AppendAddress(out);
  return out;
}

void NS_RDATA_A::AppendAddress(std::string& out) const {
  if (text_) {
    out += *text_;
    return;
  }
  codec::AppendDottedQuad(out, octets_.data());
}

void NS_RDATA_A::ADDRESS(const Value& v) {
  // Stored before it is checked: a part that fails to convert leaves the rejected text behind.
  text_ = std::make_unique<std::string>(v.ToText());
  // The parts are views into *text_, so it must stay unchanged while they are used. The lambda
  // below frees it, so its Raise has to leave the function.
  std::vector<std::string_view> parts = codec::SplitAtDots(*text_);
  auto unspecified = [this] {
    text_.reset();
    octets_ = {};
    errors::Raise(errors::kAddressFormat);
  };
  if (parts.size() != kParts) unspecified();
  for (std::string_view part : parts) {
    std::int16_t whole = PartValue(part);
    if (whole != Value(part).ToDouble()) unspecified();
  }
}

std::string NS_RDATA_A::Raw() const {
  if (!text_) return std::string(reinterpret_cast<const char*>(octets_.data()), kParts);
  std::string out;
  // The text is converted afresh each time, so text left behind by a failed conversion raises
  // again here.
  for (std::string_view part : codec::SplitAtDots(*text_)) {
    std::int16_t octet = PartValue(part);
    if (octet < 0 || octet > 255) errors::RaiseInvalidArgument();
    out.push_back(static_cast<char>(octet));
  }
  return out;
}

rdata::Outcome NS_RDATA_A::DecodeBytes(const rdata::SharedBytes& bytes, rdata::NameMemo*) {
  // Reading a byte that is not there fails before anything is stored.
  const std::string_view s = bytes.View();
  // Bytes past the fourth are ignored: 0A 00 00 01 FF reads as 10.0.0.1.
  if (s.size() < kParts) return {rdata::Fault::kInvalidArgument};
  for (std::size_t i = 0; i < kParts; ++i) octets_[i] = static_cast<std::uint8_t>(s[i]);
  // Without this, text written earlier would go on hiding the octets just decoded.
  text_.reset();
  return {};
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
          M::Get("ADDRESS", [](NS_RDATA_A& a) { return a.ADDRESS(); })
              .Doc("The IPv4 address as dotted text."),
          M::Put("ADDRESS", [](NS_RDATA_A& a, const Value& v) { a.ADDRESS(v); }),
          M::Get("Raw", [](NS_RDATA_A& a) { return a.Raw(); })
              .Typed("bytes")
              .Doc("The four address bytes: reading composes them, writing decodes them."),
          M::Put("Raw", [](NS_RDATA_A& a, const Value& v) { a.Raw(v); }).Typed("bytes"),
          M::Put("Reference", [](NS_RDATA_A& a, const Value& v) { a.Reference(v); })
              .Typed("bytes")
              .Doc("The whole message the record data is read from; written before Raw. Write "
                   "only."),
      }};
  return info;
}

}  // namespace corvane
