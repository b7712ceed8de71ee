/*
 * Describes the wire layout of DNS record types as constant tables and answers lookups over them
 * by number, by class and by word. Arrays of fields feed rows, and the rows are kept sorted by
 * type number so that a binary search can find one. Checks at compile time hold the order and the
 * field limit, so a wrong edit to the table stops the build. Names that have no row sit in small
 * side tables, which the functions that turn numbers into words and back search after the rows.
 * Nothing here changes at run time, so the calls need no order among themselves.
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

// Serves the generic row and also UINFO, UID, GID and UNSPEC. Those four do get a row from
// LayoutOf, so a row that is not null does not by itself mean that the data has structure.
constexpr FieldLayout kGenericFields[] = {
    {"RDATA", K::kGenericRest, "The record data as it stood on the wire."}};
constexpr FieldLayout kAFields[] = {{"ADDRESS", K::kIPv4, "The IPv4 address."}};
constexpr FieldLayout kNSFields[] = {{"NSDNAME", K::kName, "The name server."}};
// Shared by MD, MF, MB and MG, so renaming the member here renames it for all four types.
constexpr FieldLayout kMDFields[] = {{"MADNAME", K::kName, "The mail host."}};
constexpr FieldLayout kCNAMEFields[] = {{"CNAME", K::kName, "The canonical name."}};
// The two names vary in length, so the five numbers have no fixed offset: they are the 20 bytes
// that follow wherever RNAME ends.
constexpr FieldLayout kSOAFields[] = {
    {"MNAME", K::kName, "The primary name server."},
    {"RNAME", K::kName, "The mailbox of the person responsible."},
    {"SERIAL", K::kUint32, "The zone's version."},
    {"REFRESH", K::kUint32, "Seconds between refreshes."},
    {"RETRY", K::kUint32, "Seconds before a failed refresh is retried."},
    {"EXPIRE", K::kUint32, "Seconds after which the zone is no longer authoritative."},
    {"MINIMUM", K::kUint32, "The negative-caching TTL."}};
constexpr FieldLayout kMRFields[] = {{"NEWNAME", K::kName, "The renamed mailbox."}};
// The bitmap runs to the end of the data and so has to come last. Port 25 is bit 25 counted from
// port 0, which lies in the fourth byte of the map (25 / 8 = 3).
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
// One layout for TXT, NINFO, SPF, AVC, RESINFO and WALLET. The strings run to the end of the data,
// so no field can follow them.
constexpr FieldLayout kTXTFields[] = {
    {"STRINGS", K::kCharStrings, "The character-strings, as byte strings, in wire order."}};
constexpr FieldLayout kAAAAFields[] = {{"ADDRESS", K::kIPv6, "The IPv6 address."}};
constexpr FieldLayout kSRVFields[] = {
    {"PRIORITY", K::kUint16, "The priority; lower values are tried first."},
    {"WEIGHT", K::kUint16, "The relative weight among targets of one priority."},
    {"PORT", K::kUint16, "The port of the service."},
    {"TARGET", K::kName, "The host of the service; \".\" for none."}};
constexpr FieldLayout kNAPTRFields[] = {
    {"ORDER", K::kUint16, "The order in which the records are processed."},
    {"PREFERENCE", K::kUint16, "The preference among records of one order."},
    {"FLAGS", K::kCharString, "The flags that control the rewriting."},
    {"SERVICES", K::kCharString, "The services offered down this path."},
    {"REGEXP", K::kRegexp, "The substitution expression."},
    {"REPLACEMENT", K::kName, "The next name to look up."}};
constexpr FieldLayout kOPTFields[] = {
    {"OPTIONS", K::kOptions, "The EDNS options as they stood on the wire."}};
// DIGEST takes its length from DIGEST_TYPE, so that field has to stay ahead of it. CDS, TA and DLV
// use the same fields.
constexpr FieldLayout kDSFields[] = {{"KEY_TAG", K::kUint16, "The key tag of the key referred to."},
                                     {"ALGORITHM", K::kUint8, "The key's algorithm."},
                                     {"DIGEST_TYPE", K::kUint8, "The digest algorithm."},
                                     {"DIGEST", K::kDsDigest, "The digest of the key."}};
// FINGERPRINT has a kind of its own because its length follows from FP_TYPE, which must be read
// before it.
constexpr FieldLayout kSSHFPFields[] = {{"ALGORITHM", K::kUint8, "The SSH key's algorithm."},
                                        {"FP_TYPE", K::kUint8, "The fingerprint's hash algorithm."},
                                        {"FINGERPRINT", K::kFingerprint, "The fingerprint."}};
// The fields before SIGNER_NAME take 2 + 1 + 1 + 4 + 4 + 4 + 2 = 18 bytes. The signature carries
// no length and takes what is left after the name, so it must stay last. These nine fields are
// what kMaxFields is set to.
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
// The same wire layout as RRSIG. It is a separate array because TYPE_COVERED is written by another
// rule: a mnemonic, or else the plain number.
constexpr FieldLayout kSIGFields[] = {
    {"TYPE_COVERED", K::kSigType, "The type of the records signed."},
    {"ALGORITHM", K::kUint8, "The signature's algorithm."},
    {"LABELS", K::kUint8, "The labels of the owner name signed."},
    {"ORIGINAL_TTL", K::kUint32, "The TTL of the records signed."},
    {"SIGNATURE_EXPIRATION", K::kTime, "When the signature expires, in seconds since 1970."},
    {"SIGNATURE_INCEPTION", K::kTime, "When the signature starts, in seconds since 1970."},
    {"KEY_TAG", K::kUint16, "The key tag of the signing key."},
    {"SIGNER_NAME", K::kName, "The signer's name."},
    {"SIGNATURE", K::kBase64Rest, "The signature."}};
constexpr FieldLayout kNSECFields[] = {
    {"NEXT_DOMAIN_NAME", K::kName, "The next owner name of the zone."},
    {"TYPES", K::kTypeBitmap, "The types present at the owner name."}};
// The key starts after 4 fixed bytes and has no length of its own. CDNSKEY shares these fields.
constexpr FieldLayout kDNSKEYFields[] = {
    {"FLAGS", K::kUint16, "The key's flags (256 zone key, 257 with the secure entry point)."},
    {"PROTOCOL", K::kUint8, "Always 3."},
    {"ALGORITHM", K::kUint8, "The key's algorithm."},
    {"PUBLIC_KEY", K::kBase64Rest, "The public key."}};
// Laid out as DNSKEY is, but the key may be absent when both top bits of FLAGS are set (0xC000).
// Its kind looks back at FLAGS, so FLAGS has to come before it.
constexpr FieldLayout kKEYFields[] = {
    {"FLAGS", K::kUint16, "The key's flags (both top bits set: no key)."},
    {"PROTOCOL", K::kUint8, "What the key is for (3: DNSSEC)."},
    {"ALGORITHM", K::kUint8, "The key's algorithm."},
    {"PUBLIC_KEY", K::kKeyData, "The public key."}};
constexpr FieldLayout kRKEYFields[] = {{"FLAGS", K::kZeroFlags, "No flags are defined: 0."},
                                       {"PROTOCOL", K::kUint8, "The key's protocol."},
                                       {"ALGORITHM", K::kUint8, "The key's algorithm."},
                                       {"PUBLIC_KEY", K::kBase64Rest, "The public key."}};
// SALT and NEXT_HASHED_OWNER each begin with a length byte, which is how the walker finds the
// bitmap after them. The text shows the hash in base32hex at 5 bits a character, so a 20-byte hash
// becomes 160 / 5 = 32 characters.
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
// CERTIFICATE_DATA is taken as it comes: its kind does not tie the length to MATCHING_TYPE, as DS
// ties its digest to the digest type. SMIMEA shares these fields.
constexpr FieldLayout kTLSAFields[] = {
    {"CERTIFICATE_USAGE", K::kUint8, "How the certificate is matched (0-3)."},
    {"SELECTOR", K::kUint8, "Which part of the certificate is matched."},
    {"MATCHING_TYPE", K::kUint8, "How it is matched: exactly, SHA-256 or SHA-512."},
    {"CERTIFICATE_DATA", K::kHexRest, "The data matched."}};
// Used by both SVCB and HTTPS, so a change here reaches both.
constexpr FieldLayout kSVCBFields[] = {
    {"SVC_PRIORITY", K::kUint16, "The priority; 0 is the alias form."},
    {"TARGET_NAME", K::kName, "The target; \".\" for the owner name itself."},
    {"SVC_PARAMS", K::kSvcParams, "The service parameters in their text form."}};
// TAG has a length byte but VALUE has none. With the tag "issue" the value starts at offset 1 + 1
// + 5 = 7 and runs to the end.
constexpr FieldLayout kCAAFields[] = {
    {"FLAGS", K::kUint8, "The flags (128: critical)."},
    {"TAG", K::kWord, "The property: issue, issuewild, iodef ..."},
    {"VALUE", K::kTextRest, "The property's value."}};

constexpr FieldLayout kRPFields[] = {
    {"MBOX_DNAME", K::kName, "The mailbox of the person responsible."},
    {"TXT_DNAME", K::kName, "A name with TXT records about them; \".\" for none."}};
constexpr FieldLayout kAFSDBFields[] = {
    {"SUBTYPE", K::kUint16, "1: an AFS cell database server, 2: a DCE name server."},
    {"HOSTNAME", K::kName, "The server."}};
constexpr FieldLayout kX25Fields[] = {{"PSDN_ADDRESS", K::kX25Address, "The X.121 address."}};
// SA is optional: data that ends after ISDN_ADDRESS is valid. That works only for the last field,
// since the end of the data is the only sign that it is missing.
constexpr FieldLayout kISDNFields[] = {
    {"ISDN_ADDRESS", K::kCharString, "The ISDN number."},
    {"SA", K::kOptCharString, "The subaddress, empty when there is none."}};
// KX uses this array too, so its host is also reached as INTERMEDIATE_HOST.
constexpr FieldLayout kRTFields[] = {{"PREFERENCE", K::kUint16, "The preference."},
                                     {"INTERMEDIATE_HOST", K::kName, "The host to route through."}};
constexpr FieldLayout kNSAPFields[] = {{"NSAP", K::kNsap, "The OSI network service address."}};
constexpr FieldLayout kNSAPPTRFields[] = {{"OWNER", K::kName, "The name of the address."}};
constexpr FieldLayout kPXFields[] = {{"PREFERENCE", K::kUint16, "The preference."},
                                     {"MAP822", K::kName, "The RFC 822 domain."},
                                     {"MAPX400", K::kName, "The X.400 domain."}};
constexpr FieldLayout kGPOSFields[] = {{"LONGITUDE", K::kCharString, "Degrees, as text."},
                                       {"LATITUDE", K::kCharString, "Degrees, as text."},
                                       {"ALTITUDE", K::kCharString, "Metres, as text."}};
// Latitude and longitude are offsets from 2^31. One degree is 3600000 thousandths of an arc
// second, so a latitude of 2147483648 + 3600000 = 2151083648 is 1 degree north. An altitude of
// 10000000 is the reference spheroid itself, and a size with digit 1 and power 2 is 100
// centimetres, or 1 metre.
constexpr FieldLayout kLOCFields[] = {
    {"VERSION", K::kLocVersion, "Always 0."},
    {"SIZE", K::kLocPrecision, "The diameter, as a digit and a power of ten of centimetres."},
    {"HORIZ_PRE", K::kLocPrecision, "The horizontal precision, in the same form."},
    {"VERT_PRE", K::kLocPrecision, "The vertical precision, in the same form."},
    {"LATITUDE", K::kLatitude, "Thousandths of an arc second north of 2^31 (the equator)."},
    {"LONGITUDE", K::kLongitude, "Thousandths of an arc second east of 2^31 (the meridian)."},
    {"ALTITUDE", K::kAltitude, "Centimetres above 100000 m below the reference spheroid."}};
// Positions in kLOCFields, counted from 0: latitude, longitude, altitude, then size and the two
// precisions. VERSION (0) is left out of the text. Moving a field in kLOCFields means changing
// these numbers too, and nothing here checks that they agree.
constexpr std::uint8_t kLOCText[] = {4, 5, 6, 1, 2, 3};
// Close to NSEC, but the bitmap is flat: type 15 is simply bit 15, in the second byte, with no
// window header before it.
constexpr FieldLayout kNXTFields[] = {
    {"NEXT_DOMAIN_NAME", K::kName, "The next owner name of the zone."},
    {"TYPES", K::kFlatBitmap, "The types present at the owner name."}};
constexpr FieldLayout kHexDataFields[] = {{"DATA", K::kHexRest, "The data, as bytes."}};
// FORMAT decides whether ADDRESS is read as hex or as E.164 digits, so it must be read first
// although the text does not show it.
constexpr FieldLayout kATMAFields[] = {
    {"FORMAT", K::kAtmaFormat, "0: an ATM end system address, 1: an E.164 number."},
    {"ADDRESS", K::kAtmaAddress, "The address, as its text."}};
// Shows only ADDRESS, the field at position 1.
constexpr std::uint8_t kATMAText[] = {1};
// Here the type and the algorithm are written as mnemonics, while the algorithm of DS and DNSKEY
// is written as a number.
constexpr FieldLayout kCERTFields[] = {
    {"CERT_TYPE", K::kCertType, "The certificate's type (1 PKIX, 3 PGP ...)."},
    {"KEY_TAG", K::kUint16, "The key tag of the key certified."},
    {"ALGORITHM", K::kSecAlgorithm, "The key's algorithm."},
    {"CERTIFICATE", K::kBase64Rest, "The certificate or CRL."}};
// The first byte governs both fields after it. A length of 64 leaves 128 - 64 = 64 bits for
// ADDRESS_SUFFIX, and a prefix name follows. A length of 0 leaves the whole address and no name.
constexpr FieldLayout kA6Fields[] = {
    {"PREFIX_LENGTH", K::kUint8, "The bits of the address that the prefix name gives."},
    {"ADDRESS_SUFFIX", K::kA6Suffix, "The other bits, as an IPv6 address."},
    {"PREFIX_NAME", K::kA6Prefix, "The name of the prefix; empty when the length is 0."}};
constexpr FieldLayout kDNAMEFields[] = {{"TARGET", K::kName, "The name the subtree maps to."}};
constexpr FieldLayout kSINKFields[] = {{"MEANING", K::kUint8, "What the data means."},
                                       {"CODING", K::kUint8, "How it is coded."},
                                       {"SUBCODING", K::kUint8, "The coding's variant."},
                                       {"DATA", K::kBase64Any, "The data."}};
constexpr FieldLayout kAPLFields[] = {
    {"ITEMS", K::kAplItems, "The address prefixes, as their text: [!]FAMILY:ADDRESS/PREFIX."}};
// GATEWAY depends on GATEWAY_TYPE, two fields earlier, and has no length of its own. With type 1
// it takes the 4 bytes at offset 3, so the key starts at offset 7; with type 0 the key starts at
// offset 3.
constexpr FieldLayout kIPSECKEYFields[] = {
    {"PRECEDENCE", K::kUint8, "The precedence; lower values are preferred."},
    {"GATEWAY_TYPE", K::kUint8, "0: none, 1: IPv4, 2: IPv6, 3: a name."},
    {"ALGORITHM", K::kUint8, "The key's algorithm (1 DSA, 2 RSA, 3 ECDSA)."},
    {"GATEWAY", K::kIpsecGateway, "The gateway, as its text; \".\" for none."},
    {"PUBLIC_KEY", K::kBase64Rest, "The public key."}};
constexpr FieldLayout kBase64DataFields[] = {{"DATA", K::kBase64Rest, "The data."}};
// Both lengths stand ahead of the data they measure, and the codecs of HIT and PUBLIC_KEY find
// them by byte position: the first byte, and the third and fourth. The fields in front therefore
// cannot be moved or resized without changing those codecs.
constexpr FieldLayout kHIPFields[] = {
    {"HIT_LENGTH", K::kUint8, "The length of the host identity tag."},
    {"PK_ALGORITHM", K::kUint8, "The public key's algorithm."},
    {"PK_LENGTH", K::kUint16, "The length of the public key."},
    {"HIT", K::kHipHit, "The host identity tag."},
    {"PUBLIC_KEY", K::kHipKey, "The public key."},
    {"RENDEZVOUS_SERVERS", K::kNames, "The rendezvous servers, in order."}};
// Positions in kHIPFields. The two lengths (0 and 2) are left out of the text, which shows the
// algorithm, the tag, the key and the servers.
constexpr std::uint8_t kHIPText[] = {1, 3, 4, 5};
constexpr FieldLayout kTALINKFields[] = {
    {"PREVIOUS", K::kName, "The previous name of the trust anchor list."},
    {"NEXT", K::kName, "The next name of the list."}};
constexpr FieldLayout kCSYNCFields[] = {{"SOA_SERIAL", K::kUint32, "The serial of the child zone."},
                                        {"FLAGS", K::kUint16, "1: immediate, 2: serial checked."},
                                        {"TYPES", K::kTypeBitmap, "The types to synchronise."}};
// DIGEST is as long as HASH_ALGORITHM requires: 384 / 8 = 48 bytes for 1 and 512 / 8 = 64 for 2.
constexpr FieldLayout kZONEMDFields[] = {
    {"SERIAL", K::kUint32, "The serial of the zone digested."},
    {"SCHEME", K::kUint8, "The scheme (1: simple)."},
    {"HASH_ALGORITHM", K::kUint8, "The hash algorithm (1 SHA-384, 2 SHA-512)."},
    {"DIGEST", K::kZonemdDigest, "The digest."}};
constexpr FieldLayout kDSYNCFields[] = {
    {"RRTYPE", K::kType, "The type that is reported."},
    {"SCHEME", K::kDsyncScheme, "How it is reported (1: NOTIFY)."},
    {"PORT", K::kUint16, "The port of the target."},
    {"TARGET", K::kName, "The target."}};
constexpr FieldLayout kNIDFields[] = {{"PREFERENCE", K::kUint16, "The preference."},
                                      {"NODE_ID", K::kIlnp64, "The node identifier, as its text."}};
constexpr FieldLayout kL32Fields[] = {{"PREFERENCE", K::kUint16, "The preference."},
                                      {"LOCATOR32", K::kIPv4, "The locator."}};
constexpr FieldLayout kL64Fields[] = {{"PREFERENCE", K::kUint16, "The preference."},
                                      {"LOCATOR64", K::kIlnp64, "The locator, as its text."}};
constexpr FieldLayout kLPFields[] = {{"PREFERENCE", K::kUint16, "The preference."},
                                     {"FQDN", K::kName, "The name of the L32 or L64 records."}};
constexpr FieldLayout kEUI48Fields[] = {{"ADDRESS", K::kEui48, "The EUI-48 address."}};
constexpr FieldLayout kEUI64Fields[] = {{"ADDRESS", K::kEui64, "The EUI-64 address."}};
// TARGET has no length byte: the URI is everything from offset 4 on.
constexpr FieldLayout kURIFields[] = {
    {"PRIORITY", K::kUint16, "The priority; lower values are tried first."},
    {"WEIGHT", K::kUint16, "The relative weight among targets of one priority."},
    {"TARGET", K::kTextRest, "The URI."}};
// MEDIA_TYPE starts at offset 4 + 4 + 1 = 9 and carries its own length; DATA is the rest, and its
// text is "-" when nothing is left.
constexpr FieldLayout kDOAFields[] = {
    {"ENTERPRISE", K::kUint32, "The enterprise number of the type's definer."},
    {"TYPE", K::kUint32, "The object's type."},
    {"LOCATION", K::kUint8, "Where the object is (1: here, 2: at the URI in DATA)."},
    {"MEDIA_TYPE", K::kCharString, "The media type of the object."},
    {"DATA", K::kBase64OrDash, "The object, or its URI."}};
// One byte holds two values, so the text has one number more than there are members. 129 is 128 +
// 1: discovery optional, with an IPv4 relay of 4 bytes to follow.
constexpr FieldLayout kAMTRELAYFields[] = {
    {"PRECEDENCE", K::kUint8, "The precedence; lower values are preferred."},
    {"DISCOVERY_TYPE", K::kAmtType,
     "The discovery-optional bit (128) and the relay type (0 none, 1 IPv4, 2 IPv6, 3 a name)."},
    {"RELAY", K::kAmtRelay, "The relay, as its text; \".\" for none."}};
// ADDRESS is written in octal: the value 520 appears as 1010.
constexpr FieldLayout kCHAFields[] = {{"DOMAIN", K::kName, "The CHAOSnet domain of the address."},
                                      {"ADDRESS", K::kOctal16, "The 16-bit CHAOSnet address."}};

// Builds a row from one token, used as the mnemonic, inside both class strings and in the name of
// the identifiers. The arguments after the fields fill klass and then text_order by position, so a
// row with a text order must give a class as well, if only 0. __VA_OPT__ adds the comma only when
// there are such arguments. A mnemonic that is not a C++ identifier, such as NSAP-PTR, needs its
// row written out.
#define CORVANE_LAYOUT(number, mnemonic, fields, ...)                                           \
  RecordLayout {                                                                                \
    number, #mnemonic, "NS_RDATA_" #mnemonic, "_NS_RDATA_" #mnemonic, id::kNS_RDATA_##mnemonic, \
        fields __VA_OPT__(, ) __VA_ARGS__                                                       \
  }

// The specified classes' rows name their own identifiers; the record-data classes are theirs.
constexpr RecordLayout kGeneric = CORVANE_LAYOUT(0, GENERIC, kGenericFields);
// A row with kIN has its layout in class IN only, as dig reads it (the types BIND keeps for IN);
// NAPTR and IPSECKEY, which dig reads in every class, have theirs in every class.
constexpr std::uint16_t kIN = 1, kCH = 3;
// Must stay in ascending type order, because LayoutOf searches it by halves. A new type goes in at
// its number, not at the end. The generic row and the CHAOS A row are kept out: type 0 must find
// nothing here, and A already has its row for class IN.
constexpr RecordLayout kRows[] = {
    CORVANE_LAYOUT(1, A, kAFields, kIN),
    CORVANE_LAYOUT(2, NS, kNSFields),
    CORVANE_LAYOUT(3, MD, kMDFields),
    RecordLayout{4, "MF", "NS_RDATA_MF", "_NS_RDATA_MF", id::kNS_RDATA_MF, kMDFields},
    CORVANE_LAYOUT(5, CNAME, kCNAMEFields),
    CORVANE_LAYOUT(6, SOA, kSOAFields),
    RecordLayout{7, "MB", "NS_RDATA_MB", "_NS_RDATA_MB", id::kNS_RDATA_MB, kMDFields},
    RecordLayout{8, "MG", "NS_RDATA_MG", "_NS_RDATA_MG", id::kNS_RDATA_MG, kMDFields},
    CORVANE_LAYOUT(9, MR, kMRFields),
    CORVANE_LAYOUT(11, WKS, kWKSFields, kIN),
    CORVANE_LAYOUT(12, PTR, kPTRFields),
    CORVANE_LAYOUT(13, HINFO, kHINFOFields),
    CORVANE_LAYOUT(14, MINFO, kMINFOFields),
    CORVANE_LAYOUT(15, MX, kMXFields),
    CORVANE_LAYOUT(16, TXT, kTXTFields),
    CORVANE_LAYOUT(17, RP, kRPFields),
    CORVANE_LAYOUT(18, AFSDB, kAFSDBFields),
    CORVANE_LAYOUT(19, X25, kX25Fields),
    CORVANE_LAYOUT(20, ISDN, kISDNFields),
    CORVANE_LAYOUT(21, RT, kRTFields),
    CORVANE_LAYOUT(22, NSAP, kNSAPFields, kIN),
    RecordLayout{23, "NSAP-PTR", "NS_RDATA_NSAP_PTR", "_NS_RDATA_NSAP_PTR", id::kNS_RDATA_NSAP_PTR,
                 kNSAPPTRFields, kIN},
    CORVANE_LAYOUT(24, SIG, kSIGFields),
    CORVANE_LAYOUT(25, KEY, kKEYFields),
    CORVANE_LAYOUT(26, PX, kPXFields, kIN),
    CORVANE_LAYOUT(27, GPOS, kGPOSFields),
    CORVANE_LAYOUT(28, AAAA, kAAAAFields, kIN),
    CORVANE_LAYOUT(29, LOC, kLOCFields, 0, kLOCText),
    CORVANE_LAYOUT(30, NXT, kNXTFields),
    CORVANE_LAYOUT(31, EID, kHexDataFields, kIN),
    CORVANE_LAYOUT(32, NIMLOC, kHexDataFields, kIN),
    CORVANE_LAYOUT(33, SRV, kSRVFields, kIN),
    CORVANE_LAYOUT(34, ATMA, kATMAFields, kIN, kATMAText),
    CORVANE_LAYOUT(35, NAPTR, kNAPTRFields),
    CORVANE_LAYOUT(36, KX, kRTFields, kIN),
    CORVANE_LAYOUT(37, CERT, kCERTFields),
    CORVANE_LAYOUT(38, A6, kA6Fields, kIN),
    CORVANE_LAYOUT(39, DNAME, kDNAMEFields),
    CORVANE_LAYOUT(40, SINK, kSINKFields),
    CORVANE_LAYOUT(41, OPT, kOPTFields),
    CORVANE_LAYOUT(42, APL, kAPLFields, kIN),
    CORVANE_LAYOUT(43, DS, kDSFields),
    CORVANE_LAYOUT(44, SSHFP, kSSHFPFields),
    CORVANE_LAYOUT(45, IPSECKEY, kIPSECKEYFields),
    CORVANE_LAYOUT(46, RRSIG, kRRSIGFields),
    CORVANE_LAYOUT(47, NSEC, kNSECFields),
    CORVANE_LAYOUT(48, DNSKEY, kDNSKEYFields),
    CORVANE_LAYOUT(49, DHCID, kBase64DataFields, kIN),
    CORVANE_LAYOUT(50, NSEC3, kNSEC3Fields),
    CORVANE_LAYOUT(51, NSEC3PARAM, kNSEC3PARAMFields),
    CORVANE_LAYOUT(52, TLSA, kTLSAFields),
    CORVANE_LAYOUT(53, SMIMEA, kTLSAFields),
    CORVANE_LAYOUT(55, HIP, kHIPFields, 0, kHIPText),
    CORVANE_LAYOUT(56, NINFO, kTXTFields),
    CORVANE_LAYOUT(57, RKEY, kRKEYFields),
    CORVANE_LAYOUT(58, TALINK, kTALINKFields),
    CORVANE_LAYOUT(59, CDS, kDSFields),
    CORVANE_LAYOUT(60, CDNSKEY, kDNSKEYFields),
    CORVANE_LAYOUT(61, OPENPGPKEY, kBase64DataFields),
    CORVANE_LAYOUT(62, CSYNC, kCSYNCFields),
    CORVANE_LAYOUT(63, ZONEMD, kZONEMDFields),
    CORVANE_LAYOUT(64, SVCB, kSVCBFields, kIN),
    CORVANE_LAYOUT(65, HTTPS, kSVCBFields, kIN),
    CORVANE_LAYOUT(66, DSYNC, kDSYNCFields),
    CORVANE_LAYOUT(67, HHIT, kBase64DataFields),
    CORVANE_LAYOUT(68, BRID, kBase64DataFields),
    CORVANE_LAYOUT(99, SPF, kTXTFields),
    // dig knows these by name but not their layout, and writes their data generically.
    CORVANE_LAYOUT(100, UINFO, kGenericFields),
    CORVANE_LAYOUT(101, UID, kGenericFields),
    CORVANE_LAYOUT(102, GID, kGenericFields),
    CORVANE_LAYOUT(103, UNSPEC, kGenericFields),
    CORVANE_LAYOUT(104, NID, kNIDFields),
    CORVANE_LAYOUT(105, L32, kL32Fields),
    CORVANE_LAYOUT(106, L64, kL64Fields),
    CORVANE_LAYOUT(107, LP, kLPFields),
    CORVANE_LAYOUT(108, EUI48, kEUI48Fields),
    CORVANE_LAYOUT(109, EUI64, kEUI64Fields),
    CORVANE_LAYOUT(256, URI, kURIFields),
    CORVANE_LAYOUT(257, CAA, kCAAFields),
    CORVANE_LAYOUT(258, AVC, kTXTFields),
    CORVANE_LAYOUT(259, DOA, kDOAFields),
    CORVANE_LAYOUT(260, AMTRELAY, kAMTRELAYFields),
    CORVANE_LAYOUT(261, RESINFO, kTXTFields),
    CORVANE_LAYOUT(262, WALLET, kTXTFields),
    CORVANE_LAYOUT(32768, TA, kDSFields),
    CORVANE_LAYOUT(32769, DLV, kDSFields),
};
// An A record of CHAOSnet: a domain and an address within it, not an IPv4 address.
constexpr RecordLayout kChaosA{
    1, "A", "NS_RDATA_CH_A", "_NS_RDATA_CH_A", id::kNS_RDATA_CH_A, kCHAFields, kCH};

#undef CORVANE_LAYOUT

// The search in LayoutOf gives wrong answers on an unsorted table, so a misplaced row fails the
// build. Equal numbers still count as sorted, and the search would reach only the first of them,
// so keep each type to one row.
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const RecordLayout& a, const RecordLayout& b) {
                               return a.type < b.type;
                             }));
// A row of ten fields stops the build here until kMaxFields is raised to match.
static_assert(std::all_of(std::begin(kRows), std::end(kRows),
                          [](const RecordLayout& r) { return r.fields.size() <= kMaxFields; }));

// The two extra places are for the generic row in front and the CHAOS A row at the back. Both A
// rows carry type 1 and the mnemonic "A", so code that goes through this list tells them apart by
// class_name or klass.
constexpr std::array<const RecordLayout*, std::size(kRows) + 2> kAll = [] {
  std::array<const RecordLayout*, std::size(kRows) + 2> all{};
  all[0] = &kGeneric;
  // Moved up by one because place 0 is taken: kRows[0], the A row, lands in all[1].
  for (std::size_t i = 0; i < std::size(kRows); ++i) all[i + 1] = &kRows[i];
  all.back() = &kChaosA;
  return all;
}();

// Types that dig names although they have no row: their data is generic.
struct Named {
  // A type number in kOtherNames, but a class number in kClasses and kClassWords.
  std::uint16_t type;
  std::string_view mnemonic;
};
// Searched from front to back, so the order is free. A type that gains a row should leave this
// list, since the rows are asked first and its entry would no longer be reached.
constexpr Named kOtherNames[] = {{10, "NULL"},  {249, "TKEY"},  {250, "TSIG"},  {251, "IXFR"},
                                 {252, "AXFR"}, {253, "MAILB"}, {254, "MAILA"}, {255, "ANY"}};

// Used for writing, with one name for each number. Class 0 is written RESERVED0, but that word is
// not in kClassWords, so reading it back takes CLASS0.
constexpr Named kClasses[] = {{0, "RESERVED0"}, {1, "IN"},     {3, "CH"},
                              {4, "HS"},        {254, "NONE"}, {255, "ANY"}};
// Words dig reads beside the mnemonics it writes.
constexpr Named kClassWords[] = {{1, "IN"},     {3, "CH"},     {3, "CHAOS"}, {4, "HS"},
                                 {4, "HESIOD"}, {254, "NONE"}, {255, "ANY"}};

// A decimal number of 16 bits, leading zeros allowed; false for anything else.
bool ParseNumber16(std::string_view digits, std::uint16_t& value) noexcept {
  if (digits.empty()) return false;
  // Wider than the result so that a value over 16 bits can be seen before it is cut down. The
  // largest step is 65535 * 10 + 9 = 655359, which fits easily.
  std::uint32_t v = 0;
  for (const char c : digits) {
    // Signs and spaces are refused too, so "+5" is no number.
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, not once at the end: a long run of digits could otherwise wrap
    // round to a small value and pass. Leading zeros leave v at 0, so "00065" gives 65.
    if (v > 0xFFFF) return false;
  }
  // Written only on success; after a false return the caller's variable still holds its old value.
  value = static_cast<std::uint16_t>(v);
  return true;
}

bool StartsWithWord(std::string_view text, std::string_view prefix) noexcept {
  // Needs at least one character after the prefix, so "TYPE" or "CLASS" alone does not match and
  // the callers' substr always leaves something to parse.
  return text.size() > prefix.size() && NamesEqual(text.substr(0, prefix.size()), prefix);
}

}  // namespace

const RecordLayout* LayoutOf(std::uint16_t type) noexcept {
  // Finds the first row whose type is not below the one asked for, which need not be the type
  // itself.
  const auto* row =
      std::lower_bound(std::begin(kRows), std::end(kRows), type,
                       [](const RecordLayout& r, std::uint16_t t) { return r.type < t; });
  // Asking for 10 lands on row 11 (WKS) and gives nullptr. Asking for 40000 lands past the last
  // row, so the end has to be tested before the row is read.
  return row != std::end(kRows) && row->type == type ? row : nullptr;
}

const RecordLayout* LayoutOf(std::uint16_t type, std::uint16_t klass) noexcept {
  const RecordLayout* row = LayoutOf(type);
  // A missing row is returned as the nullptr it is. MX has klass 0 and fits any class; AAAA has
  // klass 1 and fits only IN.
  if (row == nullptr || row->klass == 0 || row->klass == klass) return row;
  // Reached only when the type's own row belongs to another class. A in class 3 gets the CHAOS
  // row; A in class 4, or AAAA in class 3, falls through to nullptr.
  if (klass == kChaosA.klass && type == kChaosA.type) return &kChaosA;
  return nullptr;
}

const RecordLayout& GenericLayout() noexcept { return kGeneric; }

// The span views a table that lives as long as the program, so callers may keep it and the
// pointers in it.
std::span<const RecordLayout* const> AllLayouts() noexcept { return kAll; }

std::string_view TypeMnemonic(std::uint16_t type) noexcept {
  // Type 0 finds no row, as the generic row is not in kRows, so "GENERIC" is never given as a
  // type's name.
  if (const RecordLayout* row = LayoutOf(type)) return row->mnemonic;
  for (const Named& n : kOtherNames) {
    if (n.type == type) return n.mnemonic;
  }
  return {};
}

// Goes through the rows one by one, since they are sorted by number and not by name. 0 can mean
// "none" because no entry in either table has type 0.
std::uint16_t TypeOfMnemonic(std::string_view mnemonic) noexcept {
  for (const RecordLayout& row : kRows) {
    if (NamesEqual(row.mnemonic, mnemonic)) return row.type;
  }
  for (const Named& n : kOtherNames) {
    if (NamesEqual(n.mnemonic, mnemonic)) return n.type;
  }
  return 0;
}

bool ParseTypeWord(std::string_view word, std::uint16_t& type) noexcept {
  // Mnemonics are tried before the numbered form. ANY is both a type and a class, 255 in each, so
  // a caller that accepts either kind of word must decide which parser to ask first.
  if (const std::uint16_t t = TypeOfMnemonic(word); t != 0) {
    type = t;
    return true;
  }
  // "TYPE65" gives 65 and "TYPE65536" fails. "TYPE0" succeeds with type 0, so callers must test
  // the returned bool and not the type.
  return StartsWithWord(word, "TYPE") && ParseNumber16(word.substr(4), type);
}

std::string_view ClassMnemonic(std::uint16_t klass) noexcept {
  for (const Named& n : kClasses) {
    if (n.type == klass) return n.mnemonic;
  }
  return {};
}

bool ParseClassWord(std::string_view word, std::uint16_t& klass) noexcept {
  // Several words may share a number here: CH and CHAOS both give 3, HS and HESIOD both give 4.
  for (const Named& n : kClassWords) {
    if (NamesEqual(n.mnemonic, word)) {
      klass = n.type;
      return true;
    }
  }
  // Any 16-bit class can be given this way, named or not: "CLASS2" gives 2. As with types, klass
  // is left alone when the word is refused.
  return StartsWithWord(word, "CLASS") && ParseNumber16(word.substr(5), klass);
}

}  // namespace corvane::rdata
