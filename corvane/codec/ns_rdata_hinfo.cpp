#include "corvane/codec/ns_rdata_hinfo.h"

#include <string_view>

#include "corvane/automation/identifiers.h"
#include "corvane/codec/errors.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/wire.h"

namespace corvane {

namespace {

// A character-string: its length byte and its bytes. The fields never exceed 255 characters.
void AppendCharacterString(std::string& out, std::string_view text) {
  out.push_back(static_cast<char>(static_cast<unsigned char>(text.size())));
  out += text;
}

}  // namespace

void NS_RDATA_HINFO::CPU(const Value& v) { rdata::StoreLimitedText(cpu_, v, errors::kCPUTooLong); }

void NS_RDATA_HINFO::OS(const Value& v) { rdata::StoreLimitedText(os_, v, errors::kOSTooLong); }

std::string NS_RDATA_HINFO::Raw() const {
  std::string out;
  AppendCharacterString(out, CPU());
  AppendCharacterString(out, OS());
  return out;
}

void NS_RDATA_HINFO::Raw(const Value& v) {
  reference_.RequireForDecoding();
  TextRef bytes = v.ToTextRef();
  std::string_view s = *bytes;
  // Each string is cut short by the end of the bytes; a missing length byte raises
  // kInvalidArgument.
  auto cpu_length = static_cast<std::size_t>(modBinaryUtilities::GetByte(s, 1));
  cpu_ = wire::Take(s, 2, cpu_length);
  std::size_t c = cpu_.size();
  auto os_length =
      static_cast<std::size_t>(modBinaryUtilities::GetByte(s, static_cast<std::int32_t>(c + 2)));
  os_ = wire::Take(s, c + 3, os_length);
}

const TypeInfo& NS_RDATA_HINFO::TypeInformation() {
  using M = Members<NS_RDATA_HINFO>;
  static const TypeInfo info{
      "NS_RDATA_HINFO",
      "_NS_RDATA_HINFO",
      identifiers::kNS_RDATA_HINFO.class_id,
      identifiers::kNS_RDATA_HINFO.interface_id,
      true,
      {
          M::Get("CPU", [](NS_RDATA_HINFO& o) { return o.CPU(); }),
          M::Put("CPU", [](NS_RDATA_HINFO& o, const Value& v) { o.CPU(v); }),
          M::Get("OS", [](NS_RDATA_HINFO& o) { return o.OS(); }),
          M::Put("OS", [](NS_RDATA_HINFO& o, const Value& v) { o.OS(v); }),
          M::Get("Raw", [](NS_RDATA_HINFO& o) { return o.Raw(); }),
          M::Put("Raw", [](NS_RDATA_HINFO& o, const Value& v) { o.Raw(v); }),
          M::Put("Reference", [](NS_RDATA_HINFO& o, const Value& v) { o.Reference(v); }),
          M::Get("Reference", [](NS_RDATA_HINFO& o) { return o.reference_.Shared(); }),
      }};
  return info;
}

}  // namespace corvane
