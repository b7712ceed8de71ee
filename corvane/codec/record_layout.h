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
  kType,           // a 16-bit TYPE, written as its mnemonic (RRSIG's type covered)
  kTime,           // a 32-bit time in seconds since 1970, written YYYYMMDDHHMMSS (RFC 4034)
  kIPv4,           // 4 bytes
  kIPv6,           // 16 bytes
  kName,           // a domain name, pointers followed
  kCharString,     // a length byte and that many bytes, written quoted
  kWord,           // the same, written as it is (CAA's tag)
  kHexString,      // a length byte and that many bytes, in hex; "-" when empty (NSEC3's salt)
  kBase32String,   // a length byte and that many bytes, in base32hex (NSEC3's next owner)
  kCharStrings,    // character-strings to the end of the data (TXT)
  kTextRest,       // bytes to the end, written as one quoted string (CAA's value)
  kHexRest,        // bytes to the end, in hex (digests, fingerprints)
  kBase64Rest,     // bytes to the end, in base64 (keys, signatures)
  kTypeBitmap,     // windowed type bitmaps to the end (NSEC, NSEC3)
  kPortBitmap,     // a bit per port to the end, written as the port numbers set (WKS)
  kSvcParams,      // SVCB parameters to the end (RFC 9460)
  kGenericRest,    // bytes to the end, written in the generic form "\# LENGTH HEX" (RFC 3597)
  kOptions,        // EDNS options to the end, each whole (OPT), in the generic form
  kOptCharString,  // a character-string, or nothing at the end of the data (ISDN's subaddress)
  kNsap,           // bytes to the end, written 0x and lower-case hex (NSAP)
  kLocVersion,     // LOC's version: only 0 has the layout, another is written generically
  kLocPrecision,   // a size as a digit and a power of ten of centimetres, written in metres
  kLatitude,       // thousandths of an arc second from 2^31, written D M S.sss N|S
  kLongitude,      // the same, written D M S.sss E|W
  kAltitude,       // centimetres from 100000 m below the reference, written in metres
  kFlatBitmap,     // a bit per type from type 0, to the end (NXT)
  kAtmaFormat,     // ATMA's address format, which its text leaves out
  kAtmaAddress,    // an ATM address: hex (format 0) or + and E.164 digits (format 1)
  kCertType,       // a 16-bit certificate type, written as its mnemonic (CERT)
  kSecAlgorithm,   // an 8-bit DNSSEC algorithm, written as its mnemonic (CERT)
  kA6Suffix,       // the address bits an A6 prefix length leaves, written as an IPv6 address
  kA6Prefix,       // A6's prefix name, there when the prefix length is not 0
  kAplItems,       // address prefix items to the end, written [!]FAMILY:ADDRESS/PREFIX (APL)
  kIpsecGateway,   // none, IPv4, IPv6 or a name, as the gateway type before it says (IPSECKEY)
  kAmtType,        // AMTRELAY's discovery bit and relay type, written as two numbers
  kAmtRelay,       // none, IPv4, IPv6 or a name, as the relay type before it says (AMTRELAY)
  kHipHit,         // the host identity tag, as long as HIP's first byte says, in hex
  kHipKey,         // the public key, as long as HIP's third and fourth bytes say, in base64
  kNames,          // domain names to the end of the data (HIP's rendezvous servers)
  kIlnp64,         // 64 bits, written as four groups of hex (NID, L64)
  kEui48,          // 6 bytes, written as hex pairs joined by dashes
  kEui64,          // 8 bytes, the same
  kBase64OrDash,   // bytes to the end, in base64; "-" when empty (DOA's data)
  kDsyncScheme,    // DSYNC's 8-bit scheme, written as its mnemonic
  kOctal16,        // a 16-bit number, written in octal (the address of a CHAOS A record)
  kDsDigest,       // a digest to the end, in hex, as long as the digest type before it says
  kZonemdDigest,   // the same for ZONEMD's hash algorithm
  kRegexp,         // a character-string holding a substitution expression (NAPTR's REGEXP)
  kX25Address,     // a character-string of 4 decimal digits or more (X25)
  kFingerprint,    // a fingerprint to the end, in hex, as long as the type before it says (SSHFP)
  kKeyData,        // a key to the end, in base64, absent only when the flags say "no key" (KEY)
  kBase64Any,      // bytes to the end, in base64, none allowed (SINK's data)
  kZeroFlags,      // 16 bits of flags, none of them defined, so 0 (RKEY)
  kSigType,        // a 16-bit TYPE as SIG's text has it: its mnemonic, or else its number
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
  // The class whose layout this is (1 IN, 3 CH); 0 for every class. In another class the data
  // is generic (RFC 3597 5).
  std::uint16_t klass = 0;
  // The fields the text shows, in the order it shows them (LOC, HIP); empty: all, in wire order.
  std::span<const std::uint8_t> text_order = {};
};

// The row of a record type; nullptr when the type has none (it is then generic data).
CORVANE_EXPORT const RecordLayout* LayoutOf(std::uint16_t type) noexcept;
// The row of a record type in a class: the type's row when its layout is the class's or every
// class's (CH A has a row of its own); nullptr otherwise, its data then being generic.
CORVANE_EXPORT const RecordLayout* LayoutOf(std::uint16_t type, std::uint16_t klass) noexcept;
// The row that holds any type's data as its bytes (NS_RDATA_GENERIC).
CORVANE_EXPORT const RecordLayout& GenericLayout() noexcept;
// Every row, in type order, the generic row first (and the CHAOS A row last).
CORVANE_EXPORT std::span<const RecordLayout* const> AllLayouts() noexcept;

// The mnemonic dig uses for a type ("AAAA"); empty for a type without one.
CORVANE_EXPORT std::string_view TypeMnemonic(std::uint16_t type) noexcept;
// The type of a mnemonic, in any letter case; 0 for none.
CORVANE_EXPORT std::uint16_t TypeOfMnemonic(std::string_view mnemonic) noexcept;
// A type as dig reads it: a mnemonic in any letter case, or TYPE and a decimal number (leading
// zeros allowed) that fits 16 bits; nothing otherwise. TYPE0 is type 0.
CORVANE_EXPORT bool ParseTypeWord(std::string_view word, std::uint16_t& type) noexcept;

// The mnemonic dig uses for a class: IN, CH, HS, NONE, ANY; empty for another (dig writes
// CLASS2 for class 2, which RFC 1035 named CS).
CORVANE_EXPORT std::string_view ClassMnemonic(std::uint16_t klass) noexcept;
// A class as dig reads it: IN, CH or CHAOS, HS or HESIOD, NONE, ANY in any letter case, or
// CLASS and a decimal number that fits 16 bits.
CORVANE_EXPORT bool ParseClassWord(std::string_view word, std::uint16_t& klass) noexcept;

}  // namespace corvane::rdata
