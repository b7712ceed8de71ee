#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"

namespace corvane {

// The 12-byte header of a DNS message. The fields are plain signed 16-bit storage: nothing checks
// the width of a bit field, so an out-of-range flag spills into its neighbours when composed.
class CORVANE_EXPORT NS_MessageHeader : public Object {
 public:
  enum Field {
    kID,
    kQR,
    kOPCODE,
    kAA,
    kTC,
    kRD,
    kRA,
    kZ,
    kRCODE,
    kQDCOUNT,
    kANCOUNT,
    kNSCOUNT,
    kARCOUNT,
    kFieldCount
  };

  static const TypeInfo& TypeInformation();
  const TypeInfo& Type() const override { return TypeInformation(); }

  std::int16_t FieldValue(Field f) const noexcept { return fields_[f]; }
  void SetField(Field f, const Value& v) { fields_[f] = v.ToInt16(); }

#define CORVANE_HEADER_FIELD(F)                             \
  std::int16_t F() const noexcept { return fields_[k##F]; } \
  void F(const Value& v) { SetField(k##F, v); }
  CORVANE_HEADER_FIELD(ID)
  CORVANE_HEADER_FIELD(QR)
  CORVANE_HEADER_FIELD(OPCODE)
  CORVANE_HEADER_FIELD(AA)
  CORVANE_HEADER_FIELD(TC)
  CORVANE_HEADER_FIELD(RD)
  CORVANE_HEADER_FIELD(RA)
  CORVANE_HEADER_FIELD(Z)
  CORVANE_HEADER_FIELD(RCODE)
  CORVANE_HEADER_FIELD(QDCOUNT)
  CORVANE_HEADER_FIELD(ANCOUNT)
  CORVANE_HEADER_FIELD(NSCOUNT)
  CORVANE_HEADER_FIELD(ARCOUNT)
#undef CORVANE_HEADER_FIELD

  // Composes the 12 wire bytes from the fields.
  std::string Raw() const;
  // The same 12 bytes appended to `out`, so a message can be composed in one buffer.
  void AppendRaw(std::string& out) const;
  // Decodes the first 12 bytes; each field is stored as soon as it is computed.
  void Raw(const Value& v);
  // The same from bytes at hand, without a text value around them.
  void Decode(std::string_view bytes);

 private:
  std::array<std::int16_t, kFieldCount> fields_{};
};

}  // namespace corvane
