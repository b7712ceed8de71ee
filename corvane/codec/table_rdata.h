#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/automation/export.h"
#include "corvane/automation/object.h"
#include "corvane/codec/record_data.h"
#include "corvane/codec/record_layout.h"

// Record data decoded through its type's row (record_layout.h): AAAA, SRV, TXT, RRSIG ... and
// NS_RDATA_GENERIC for any type without a row. A decoder only: the object keeps the record data
// shared with its message and where each field starts, and makes a field's value or text only
// when it is read. Its members are extension rows: Python and C++ reach them, dispatch by name
// for automation callers does not.
namespace corvane::rdata {

class CORVANE_EXPORT TableRecordData : public RecordData {
 public:
  explicit TableRecordData(const RecordLayout& layout) noexcept : layout_(&layout) {}

  const TypeInfo& Type() const override;
  const RecordLayout& Layout() const noexcept { return *layout_; }

  // The fields decoded: all of the row's after a decode that succeeded, those before the one
  // that failed otherwise.
  std::size_t FieldCount() const noexcept { return decoded_; }
  // A decoded field's value (see field_codecs.h for each kind's form); empty past FieldCount.
  Value Field(std::size_t index) const;
  // The same by name (any letter case); empty when the row has no such field or it is not
  // decoded.
  Value Field(std::string_view name) const;
  // A decoded field as dig prints it; names with their final dot.
  std::string FieldText(std::size_t index) const;

  // The same fields in their natural form, for C++ callers that read many records: nothing is
  // allocated but what `out` may need to grow. A numeric field's value (0 for another kind);
  // a field's bytes as they stand in the data (a counted string without its length byte, an
  // address as its 4 or 16 bytes, a name in its wire form, pointers and all); a name field's
  // dotted text, or a field's text as FieldText gives it, appended to `out`.
  std::uint32_t Number(std::size_t index) const noexcept;
  std::string_view FieldBytes(std::size_t index) const noexcept;
  void AppendName(std::size_t index, std::string& out) const;
  void AppendFieldText(std::size_t index, std::string& out) const;
  // The record data as dig prints it; the generic form of RFC 3597 when the fields do not cover
  // the data exactly, when they break their type's rules, or where dig writes the data so.
  std::string Text() const;
  // What rule of its type the record data breaks (SVCB keys out of order, a port of 3 bytes, NSEC
  // windows out of order, data after the last field ...); empty when it breaks none. Such data
  // is never shown as values: the fields from the one that breaks the rule on are not decoded.
  std::string_view Malformed() const noexcept {
    return malformed_ != nullptr ? std::string_view(malformed_) : std::string_view();
  }
  // Flags data that breaks a rule of the message rather than of its own bytes (a second OPT
  // record); `why` is a text that lives as long as the program.
  void FlagMalformed(const char* why) noexcept {
    if (malformed_ == nullptr) malformed_ = why;
  }
  // The record data bytes as they were decoded, and where a decoded field starts in them.
  std::string_view Bytes() const noexcept { return bytes_.View(); }
  std::size_t FieldOffset(std::size_t index) const noexcept {
    return index <= decoded_ ? at_[index] : at_[decoded_];
  }

  // The fields' wire form, names as uncompressed labels.
  std::string Raw() const;
  // Refused while Reference is empty, as for every record-data class; data that breaks its
  // type's rules raises kInvalidArgument (Malformed says which rule).
  void Raw(const Value& v);

 protected:
  Outcome DecodeBytes(const SharedBytes& bytes, NameMemo* memo) override;
  void Settle() override;

 private:
  std::string_view NamesReference() const noexcept {
    return names_reference_ ? std::string_view(*names_reference_) : ReferenceView();
  }

  const RecordLayout* layout_;
  SharedBytes bytes_;
  // The reference the names were decoded against, once the stored reference has changed.
  TextRef names_reference_;
  std::array<std::uint16_t, kMaxFields + 1> at_{};
  std::uint8_t decoded_ = 0;
  bool generic_ = false;  // decoded, but written generically as dig writes it
  // The rule the data breaks (a text of the program's), or null: a pointer, not a view, to keep
  // the object, made for every record, small.
  const char* malformed_ = nullptr;
};

// The type information of a row's class.
CORVANE_EXPORT const TypeInfo& TypeInfoOf(const RecordLayout& layout);

}  // namespace corvane::rdata

namespace corvane {

// The classes, one line each: mnemonic and type (0: the generic class, for any type). The first
// twenty came first and keep their places; the others follow in type order.
#define CORVANE_TABLE_RDATA_CLASSES(X) \
  X(GENERIC, 0)                        \
  X(TXT, 16)                           \
  X(WKS, 11)                           \
  X(AAAA, 28)                          \
  X(SRV, 33)                           \
  X(NAPTR, 35)                         \
  X(OPT, 41)                           \
  X(DS, 43)                            \
  X(SSHFP, 44)                         \
  X(RRSIG, 46)                         \
  X(NSEC, 47)                          \
  X(DNSKEY, 48)                        \
  X(NSEC3, 50)                         \
  X(NSEC3PARAM, 51)                    \
  X(TLSA, 52)                          \
  X(CDS, 59)                           \
  X(CDNSKEY, 60)                       \
  X(SVCB, 64)                          \
  X(HTTPS, 65)                         \
  X(CAA, 257)                          \
  X(RP, 17)                            \
  X(AFSDB, 18)                         \
  X(X25, 19)                           \
  X(ISDN, 20)                          \
  X(RT, 21)                            \
  X(NSAP, 22)                          \
  X(NSAP_PTR, 23)                      \
  X(SIG, 24)                           \
  X(KEY, 25)                           \
  X(PX, 26)                            \
  X(GPOS, 27)                          \
  X(LOC, 29)                           \
  X(NXT, 30)                           \
  X(EID, 31)                           \
  X(NIMLOC, 32)                        \
  X(ATMA, 34)                          \
  X(KX, 36)                            \
  X(CERT, 37)                          \
  X(A6, 38)                            \
  X(DNAME, 39)                         \
  X(SINK, 40)                          \
  X(APL, 42)                           \
  X(IPSECKEY, 45)                      \
  X(DHCID, 49)                         \
  X(SMIMEA, 53)                        \
  X(HIP, 55)                           \
  X(NINFO, 56)                         \
  X(RKEY, 57)                          \
  X(TALINK, 58)                        \
  X(OPENPGPKEY, 61)                    \
  X(CSYNC, 62)                         \
  X(ZONEMD, 63)                        \
  X(DSYNC, 66)                         \
  X(HHIT, 67)                          \
  X(BRID, 68)                          \
  X(SPF, 99)                           \
  X(UINFO, 100)                        \
  X(UID, 101)                          \
  X(GID, 102)                          \
  X(UNSPEC, 103)                       \
  X(NID, 104)                          \
  X(L32, 105)                          \
  X(L64, 106)                          \
  X(LP, 107)                           \
  X(EUI48, 108)                        \
  X(EUI64, 109)                        \
  X(URI, 256)                          \
  X(AVC, 258)                          \
  X(DOA, 259)                          \
  X(AMTRELAY, 260)                     \
  X(RESINFO, 261)                      \
  X(WALLET, 262)                       \
  X(TA, 32768)                         \
  X(DLV, 32769)

#define CORVANE_DECLARE_TABLE_RDATA(Mnemonic, TypeNumber)                            \
  class CORVANE_EXPORT NS_RDATA_##Mnemonic final : public rdata::TableRecordData {   \
   public:                                                                           \
    NS_RDATA_##Mnemonic() noexcept : TableRecordData(Layout()) {}                    \
    static const rdata::RecordLayout& Layout() noexcept {                            \
      /* Looked up once: every object of the class is made with it. */               \
      static const rdata::RecordLayout& row =                                        \
          TypeNumber == 0 ? rdata::GenericLayout() : *rdata::LayoutOf(TypeNumber);   \
      return row;                                                                    \
    }                                                                                \
    static const TypeInfo& TypeInformation() { return rdata::TypeInfoOf(Layout()); } \
  };

CORVANE_TABLE_RDATA_CLASSES(CORVANE_DECLARE_TABLE_RDATA)

#undef CORVANE_DECLARE_TABLE_RDATA

// The A record of the CHAOS class: a domain and a 16-bit address (dig: "rr4.ch. 177777").
class CORVANE_EXPORT NS_RDATA_CH_A final : public rdata::TableRecordData {
 public:
  NS_RDATA_CH_A() noexcept : TableRecordData(Layout()) {}
  static const rdata::RecordLayout& Layout() noexcept { return *rdata::LayoutOf(1, 3); }
  static const TypeInfo& TypeInformation() { return rdata::TypeInfoOf(Layout()); }
};

}  // namespace corvane
