#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"

namespace corvane {

// One entry of the question section: a name, a type and a class.
class CORVANE_EXPORT NS_Question : public Object {
 public:
  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  const std::string& QNAME() const noexcept { return qname_; }
  void QNAME(const Value& v) { qname_ = v.ToText(); }
  std::int16_t QTYPE() const noexcept { return qtype_; }
  void QTYPE(const Value& v) { qtype_ = v.ToInt16(); }
  std::int16_t QCLASS() const noexcept { return qclass_; }
  void QCLASS(const Value& v) { qclass_ = v.ToInt16(); }

  // The whole message, against which compression pointers are resolved. Shared, not copied.
  void Reference(const Value& v) { reference_ = v.ToTextRef(); }

  // Composes the entry, its name uncompressed.
  std::string Raw() const;
  // The same bytes appended to `out`, so a message can be composed in one buffer.
  void AppendRaw(std::string& out) const;
  // Decodes an entry at the start of the value; what follows it is ignored.
  void Raw(const Value& v);

  // Writing Reference and then Raw in one typed call, without copying either: the entry that
  // starts `offset` bytes into `message`, decoded against `message`. The outcome says where
  // decoding stopped, instead of raising; each field is stored as soon as it is decoded. With
  // options.all_types QTYPE and QCLASS of 32768 or more read as the signed values with the same
  // bits.
  rdata::Outcome Decode(const TextRef& message, std::size_t offset, rdata::NameMemo* memo = nullptr,
                        DecodeOptions options = DecodeOptions());

 private:
  // The entry at `offset` in `bytes`, names resolved against `reference`.
  rdata::Outcome DecodeEntry(std::string_view bytes, std::size_t offset, std::string_view reference,
                             rdata::NameMemo* memo, DecodeOptions options);

  std::string qname_;
  std::int16_t qtype_ = 0;
  std::int16_t qclass_ = 0;
  TextRef reference_;
};

}  // namespace corvane
