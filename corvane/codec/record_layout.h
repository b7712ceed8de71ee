#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "corvane/automation/export.h"
#include "corvane/automation/identifiers.h"

// One description per record type: its number, its mnemonic and its fields in wire order, each
// with the kind that says how it is read, composed and written as text. One walker over these
// rows decodes every described type, composes its Raw, reaches its members by name and prints
// it as dig does; a new type is a row, and a new kind of field is one codec (field_codecs.cpp).
namespace corvane::rdata {

enum class FieldKind : std::uint8_t {
  kUint8,
  kUint16,
  kUint32,
  kType,          // a 16-bit TYPE, written as its mnemonic (RRSIG's type covered)
  kTime,          // a 32-bit time in seconds since 1970, written YYYYMMDDHHMMSS (RFC 4034)
  kIPv4,          // 4 bytes
  kIPv6,          // 16 bytes
  kName,          // a domain name, pointers followed
  kCharString,    // a length byte and that many bytes, written quoted
  kWord,          // the same, written as it is (CAA's tag)
  kHexString,     // a length byte and that many bytes, in hex; "-" when empty (NSEC3's salt)
  kBase32String,  // a length byte and that many bytes, in base32hex (NSEC3's next owner)
  kCharStrings,   // character-strings to the end of the data (TXT)
  kTextRest,      // bytes to the end, written as one quoted string (CAA's value)
  kHexRest,       // bytes to the end, in hex (digests, fingerprints)
  kBase64Rest,    // bytes to the end, in base64 (keys, signatures)
  kTypeBitmap,    // windowed type bitmaps to the end (NSEC, NSEC3)
  kPortBitmap,    // a bit per port to the end, written as the port numbers set (WKS)
  kSvcParams,     // SVCB parameters to the end (RFC 9460)
  kGenericRest,   // bytes to the end, written in the generic form "\# LENGTH HEX" (RFC 3597)
};

struct CORVANE_EXPORT FieldLayout {
  std::string_view name;  // the member, in capitals: PRIORITY, TARGET ...
  FieldKind kind;
  std::string_view doc;
};

// The most fields a row holds (RRSIG has nine).
inline constexpr std::size_t kMaxFields = 9;

struct CORVANE_EXPORT RecordLayout {
  std::uint16_t type;           // 0 for the generic row, which serves every type without one
  std::string_view mnemonic;    // "SRV"
  std::string_view class_name;  // "NS_RDATA_SRV"
  std::string_view interface_name;
  identifiers::ClassIdentifiers ids;
  std::span<const FieldLayout> fields;
};

// The row of a record type; nullptr when the type has none (it is then generic data).
CORVANE_EXPORT const RecordLayout* LayoutOf(std::uint16_t type) noexcept;
// The row that holds any type's data as its bytes (NS_RDATA_GENERIC).
CORVANE_EXPORT const RecordLayout& GenericLayout() noexcept;
// Every row, in type order, the generic row first.
CORVANE_EXPORT std::span<const RecordLayout* const> AllLayouts() noexcept;

// The mnemonic dig uses for a type ("AAAA"); empty for a type without one.
CORVANE_EXPORT std::string_view TypeMnemonic(std::uint16_t type) noexcept;
// The type of a mnemonic, in any letter case; 0 for none.
CORVANE_EXPORT std::uint16_t TypeOfMnemonic(std::string_view mnemonic) noexcept;

}  // namespace corvane::rdata
