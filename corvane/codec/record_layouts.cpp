/*
 * Holds constant tables that describe record data field by field, and the lookups over them. Field
 * arrays feed one or more rows, and the rows sit in type order, which LayoutOf needs for its
 * binary search; mnemonics are found by scanning. A type without a row gets null from LayoutOf but
 * may still have a mnemonic in a small second table. The tables are built at compile time and
 * never change, so the pointers and spans handed out stay valid for the whole run.
 */
#include <algorithm>
#include <array>

#include "corvane/automation/object.h"
#include "corvane/codec/record_layout.h"

// The rows. The first sixteen types describe the specified classes' wire layout (their classes
// stay hand-written, see rdata_factory.cpp) so that their text comes from the same walker; the
// others are decoded through their row alone.
namespace corvane::rdata {

namespace {

using K = FieldKind;
namespace id = identifiers;

// A single field that runs to the end covers data of any length, so this row can serve a type
// whose structure is not described.
constexpr FieldLayout kGenericFields[] = {
    {"RDATA", K::kGenericRest, "The record data as it stood on the wire."}};
constexpr FieldLayout kAFields[] = {{"ADDRESS", K::kIPv4, "The IPv4 address."}};
constexpr FieldLayout kNSFields[] = {{"NSDNAME", K::kName, "The name server."}};
// Shared by the MD, MF, MB and MG rows, so a change here, even to the member's name, reaches all
// four.
constexpr FieldLayout kMDFields[] = {{"MADNAME", K::kName, "The mail host."}};
constexpr FieldLayout kCNAMEFields[] = {{"CNAME", K::kName, "The canonical name."}};
// Two names of varying length come first, so the numbers have no fixed offset; they take the 5 * 4
// = 20 bytes after the names.
constexpr FieldLayout kSOAFields[] = {
    {"MNAME", K::kName, "The primary name server."},
    {"RNAME", K::kName, "The mailbox of the person responsible."},
    {"SERIAL", K::kUint32, "The zone's version."},
    {"REFRESH", K::kUint32, "Seconds between refreshes."},
    {"RETRY", K::kUint32, "Seconds before a failed refresh is retried."},
    {"EXPIRE", K::kUint32, "Seconds after which the zone is no longer authoritative."},
    {"MINIMUM", K::kUint32, "The negative-caching TTL."}};
constexpr FieldLayout kMRFields[] = {{"NEWNAME", K::kName, "The renamed mailbox."}};
// The address and protocol take 4 + 1 bytes, so the bitmap starts at byte 5. It runs to the end of
// the data and therefore has to stay last.
constexpr FieldLayout kWKSFields[] = {
    {"ADDRESS", K::kIPv4, "The IPv4 address."},
    {"PROTOCOL", K::kUint8, "The IP protocol number (6 TCP, 17 UDP)."},
    {"BITMAP", K::kPortBitmap, "A bit per port, from port 0, set for each service offered."}};
constexpr FieldLayout kPTRFields[] = {{"PTRDNAME", K::kName, "The name pointed to."}};
constexpr FieldLayout kHINFOFields[] = {{"CPU", K::kCharString, "The CPU string."},
                                        {"OS", K::kCharString, "The operating-system string."}};
constexpr FieldLayout kMINFOFields[] = {
    {"RMAILBX", K::kName, "The mailbox responsible for the list."},
    {"EMAILBX", K::kName, "The mailbox that receives errors."}};
constexpr FieldLayout kMXFields[] = {
    {"PREFERENCE", K::kUint16, "The preference; lower values are preferred."},
    {"EXCHANGE", K::kName, "The mail exchange."}};
constexpr FieldLayout kTXTFields[] = {
    {"STRINGS", K::kCharStrings, "The character-strings, as byte strings, in wire order."}};
constexpr FieldLayout kAAAAFields[] = {{"ADDRESS", K::kIPv6, "The IPv6 address."}};
constexpr FieldLayout kSRVFields[] = {
    {"PRIORITY", K::kUint16, "The priority; lower values are tried first."},
    {"WEIGHT", K::kUint16, "The relative weight among targets of one priority."},
    {"PORT", K::kUint16, "The port of the service."},
    {"TARGET", K::kName, "The host of the service; \".\" for none."}};
// The two numbers take 4 bytes and each string has its own length byte, even when empty: with
// three empty strings REPLACEMENT starts at byte 4 + 3 = 7.
constexpr FieldLayout kNAPTRFields[] = {
    {"ORDER", K::kUint16, "The order in which the records are processed."},
    {"PREFERENCE", K::kUint16, "The preference among records of one order."},
    {"FLAGS", K::kCharString, "The flags that control the rewriting."},
    {"SERVICES", K::kCharString, "The services offered down this path."},
    {"REGEXP", K::kCharString, "The substitution expression."},
    {"REPLACEMENT", K::kName, "The next name to look up."}};
constexpr FieldLayout kOPTFields[] = {
    {"OPTIONS", K::kGenericRest, "The EDNS options as they stood on the wire."}};
// Serves CDS as well as DS. The digest has no length of its own on the wire; it is what remains
// after 2 + 1 + 1 bytes, so 36 bytes of data hold a 32-byte digest.
constexpr FieldLayout kDSFields[] = {{"KEY_TAG", K::kUint16, "The key tag of the key referred to."},
                                     {"ALGORITHM", K::kUint8, "The key's algorithm."},
                                     {"DIGEST_TYPE", K::kUint8, "The digest algorithm."},
                                     {"DIGEST", K::kHexRest, "The digest of the key."}};
constexpr FieldLayout kSSHFPFields[] = {{"ALGORITHM", K::kUint8, "The SSH key's algorithm."},
                                        {"FP_TYPE", K::kUint8, "The fingerprint's hash algorithm."},
                                        {"FINGERPRINT", K::kHexRest, "The fingerprint."}};
// The longest row, and the one that kMaxFields is set by. The fields before SIGNER_NAME take 2 + 1
// + 1 + 4 + 4 + 4 + 2 = 18 bytes, and the signature is whatever follows the name.
constexpr FieldLayout kRRSIGFields[] = {
    {"TYPE_COVERED", K::kType, "The type of the records signed."},
    {"ALGORITHM", K::kUint8, "The signature's algorithm."},
    {"LABELS", K::kUint8, "The labels of the owner name signed."},
    {"ORIGINAL_TTL", K::kUint32, "The TTL of the records signed."},
    {"SIGNATURE_EXPIRATION", K::kTime, "When the signature expires, in seconds since 1970."},
    {"SIGNATURE_INCEPTION", K::kTime, "When the signature starts, in seconds since 1970."},
    {"KEY_TAG", K::kUint16, "The key tag of the signing key."},
    {"SIGNER_NAME", K::kName, "The zone of the signing key."},
    {"SIGNATURE", K::kBase64Rest, "The signature."}};
constexpr FieldLayout kNSECFields[] = {
    {"NEXT_DOMAIN_NAME", K::kName, "The next owner name of the zone."},
    {"TYPES", K::kTypeBitmap, "The types present at the owner name."}};
// Serves CDNSKEY as well as DNSKEY. The key starts after 2 + 1 + 1 = 4 bytes and takes the rest.
constexpr FieldLayout kDNSKEYFields[] = {
    {"FLAGS", K::kUint16, "The key's flags (256 zone key, 257 with the secure entry point)."},
    {"PROTOCOL", K::kUint8, "Always 3."},
    {"ALGORITHM", K::kUint8, "The key's algorithm."},
    {"PUBLIC_KEY", K::kBase64Rest, "The public key."}};
// The salt and the hashed owner each carry a length byte, which is what locates the bitmap: after
// 4 fixed bytes, a 4-byte salt and a 20-byte hash put it at 4 + 5 + 21 = 30.
constexpr FieldLayout kNSEC3Fields[] = {
    {"HASH_ALGORITHM", K::kUint8, "The hash algorithm."},
    {"FLAGS", K::kUint8, "The flags (1: opt-out)."},
    {"ITERATIONS", K::kUint16, "The extra iterations of the hash."},
    {"SALT", K::kHexString, "The salt."},
    {"NEXT_HASHED_OWNER", K::kBase32String, "The next hashed owner name, as its hash bytes."},
    {"TYPES", K::kTypeBitmap, "The types present at the original owner name."}};
constexpr FieldLayout kNSEC3PARAMFields[] = {
    {"HASH_ALGORITHM", K::kUint8, "The hash algorithm."},
    {"FLAGS", K::kUint8, "The flags."},
    {"ITERATIONS", K::kUint16, "The extra iterations of the hash."},
    {"SALT", K::kHexString, "The salt."}};
constexpr FieldLayout kTLSAFields[] = {
    {"CERTIFICATE_USAGE", K::kUint8, "How the certificate is matched (0-3)."},
    {"SELECTOR", K::kUint8, "Which part of the certificate is matched."},
    {"MATCHING_TYPE", K::kUint8, "How it is matched: exactly, SHA-256 or SHA-512."},
    {"CERTIFICATE_DATA", K::kHexRest, "The data matched."}};
// Serves both SVCB and HTTPS, which differ only in type number, names and identifiers.
constexpr FieldLayout kSVCBFields[] = {
    {"SVC_PRIORITY", K::kUint16, "The priority; 0 is the alias form."},
    {"TARGET_NAME", K::kName, "The target; \".\" for the owner name itself."},
    {"SVC_PARAMS", K::kSvcParams, "The service parameters in their text form."}};
// TAG has a length byte and VALUE has none: with the tag "issue" the value starts at byte 1 + 1 +
// 5 = 7 and runs to the end.
constexpr FieldLayout kCAAFields[] = {
    {"FLAGS", K::kUint8, "The flags (128: critical)."},
    {"TAG", K::kWord, "The property: issue, issuewild, iodef ..."},
    {"VALUE", K::kTextRest, "The property's value."}};

// Derives the strings and the identifier from one token, so they cannot disagree: SRV gives "SRV",
// "NS_RDATA_SRV", "_NS_RDATA_SRV" and id::kNS_RDATA_SRV.
#define CORVANE_LAYOUT(number, mnemonic, fields)                                                \
  RecordLayout {                                                                                \
    number, #mnemonic, "NS_RDATA_" #mnemonic, "_NS_RDATA_" #mnemonic, id::kNS_RDATA_##mnemonic, \
        fields                                                                                  \
  }

// The specified classes' rows name their own identifiers; the record-data classes are theirs.
constexpr RecordLayout kGeneric = CORVANE_LAYOUT(0, GENERIC, kGenericFields);
// A new row goes in at its place by type number, and each number is used once. kAll takes its size
// from this array, so it needs no edit.
constexpr RecordLayout kRows[] = {
    CORVANE_LAYOUT(1, A, kAFields),
    CORVANE_LAYOUT(2, NS, kNSFields),
    CORVANE_LAYOUT(3, MD, kMDFields),
    RecordLayout{4, "MF", "NS_RDATA_MF", "_NS_RDATA_MF", id::kNS_RDATA_MF, kMDFields},
    CORVANE_LAYOUT(5, CNAME, kCNAMEFields),
    CORVANE_LAYOUT(6, SOA, kSOAFields),
    RecordLayout{7, "MB", "NS_RDATA_MB", "_NS_RDATA_MB", id::kNS_RDATA_MB, kMDFields},
    RecordLayout{8, "MG", "NS_RDATA_MG", "_NS_RDATA_MG", id::kNS_RDATA_MG, kMDFields},
    CORVANE_LAYOUT(9, MR, kMRFields),
    CORVANE_LAYOUT(11, WKS, kWKSFields),
    CORVANE_LAYOUT(12, PTR, kPTRFields),
    CORVANE_LAYOUT(13, HINFO, kHINFOFields),
    CORVANE_LAYOUT(14, MINFO, kMINFOFields),
    CORVANE_LAYOUT(15, MX, kMXFields),
    CORVANE_LAYOUT(16, TXT, kTXTFields),
    CORVANE_LAYOUT(28, AAAA, kAAAAFields),
    CORVANE_LAYOUT(33, SRV, kSRVFields),
    CORVANE_LAYOUT(35, NAPTR, kNAPTRFields),
    CORVANE_LAYOUT(41, OPT, kOPTFields),
    CORVANE_LAYOUT(43, DS, kDSFields),
    CORVANE_LAYOUT(44, SSHFP, kSSHFPFields),
    CORVANE_LAYOUT(46, RRSIG, kRRSIGFields),
    CORVANE_LAYOUT(47, NSEC, kNSECFields),
    CORVANE_LAYOUT(48, DNSKEY, kDNSKEYFields),
    CORVANE_LAYOUT(50, NSEC3, kNSEC3Fields),
    CORVANE_LAYOUT(51, NSEC3PARAM, kNSEC3PARAMFields),
    CORVANE_LAYOUT(52, TLSA, kTLSAFields),
    CORVANE_LAYOUT(59, CDS, kDSFields),
    CORVANE_LAYOUT(60, CDNSKEY, kDNSKEYFields),
    CORVANE_LAYOUT(64, SVCB, kSVCBFields),
    CORVANE_LAYOUT(65, HTTPS, kSVCBFields),
    CORVANE_LAYOUT(257, CAA, kCAAFields),
};

#undef CORVANE_LAYOUT

// A row out of order stops the build; at run time it would make the binary search miss rows that
// exist.
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const RecordLayout& a, const RecordLayout& b) {
                               return a.type < b.type;
                             }));
// RRSIG already uses all nine, so a row with a tenth field needs kMaxFields raised first.
static_assert(std::all_of(std::begin(kRows), std::end(kRows),
                          [](const RecordLayout& r) { return r.fields.size() <= kMaxFields; }));

// Pointers join the generic row to the others without copying it into kRows, where LayoutOf(0)
// would find it. The rows shift by one: kRows[0], type A, is all[1].
constexpr std::array<const RecordLayout*, std::size(kRows) + 1> kAll = [] {
  std::array<const RecordLayout*, std::size(kRows) + 1> all{};
  all[0] = &kGeneric;
  for (std::size_t i = 0; i < std::size(kRows); ++i) all[i + 1] = &kRows[i];
  return all;
}();

// Types that dig names although they have no row: their data is generic.
struct Named {
  std::uint16_t type;
  std::string_view mnemonic;
};
// An entry here must not repeat a type that has a row, because both lookups try the rows first.
constexpr Named kOtherNames[] = {{10, "NULL"}, {251, "IXFR"}, {252, "AXFR"}, {255, "ANY"}};

}  // namespace

const RecordLayout* LayoutOf(std::uint16_t type) noexcept {
  // Finds the first row whose type is not below the one asked for, which for a gap is the next
  // row: 20 lands on 28, fails the equality test and gives null. A type above 257 lands on the
  // end, which must be ruled out before row->type is read.
  const auto* row =
      std::lower_bound(std::begin(kRows), std::end(kRows), type,
                       [](const RecordLayout& r, std::uint16_t t) { return r.type < t; });
  return row != std::end(kRows) && row->type == type ? row : nullptr;
}

const RecordLayout& GenericLayout() noexcept { return kGeneric; }

std::span<const RecordLayout* const> AllLayouts() noexcept { return kAll; }

std::string_view TypeMnemonic(std::uint16_t type) noexcept {
  if (const RecordLayout* row = LayoutOf(type)) return row->mnemonic;
  for (const Named& n : kOtherNames) {
    if (n.type == type) return n.mnemonic;
  }
  return {};
}

std::uint16_t TypeOfMnemonic(std::string_view mnemonic) noexcept {
  // A plain scan, since the rows are sorted by number and not by mnemonic. The generic row is
  // outside kRows, so "GENERIC" is not found.
  for (const RecordLayout& row : kRows) {
    if (NamesEqual(row.mnemonic, mnemonic)) return row.type;
  }
  for (const Named& n : kOtherNames) {
    if (NamesEqual(n.mnemonic, mnemonic)) return n.type;
  }
  // No entry in either table has type 0, so the result cannot be confused with a match.
  return 0;
}

}  // namespace corvane::rdata
