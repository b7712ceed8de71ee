/*
 * Gives each class of the library one compile-time pair of identifier texts, a class identifier
 * and an interface identifier, and gathers the pairs in one array. Nothing here runs: other code
 * reads a named constant when it knows the class, or walks kAll when it must look at the whole
 * set. The constants and the array are kept in step by hand, so a new pair needs its constant, a
 * line in kAll and a higher array count. One initializer too many does not compile, but a count
 * raised without its initializer leaves a pair of empty texts at the end.
 */
#pragma once

#include <array>
#include <string_view>

#include "corvane/automation/export.h"

// The fixed identifiers of every class and interface of the library, defined once. Frozen: once
// released, an identifier is never changed or reused (callers and type libraries keep them); a
// new class gets new ones. The DNS classes count up from 3f0c2a61-8d4e-4b7a-9c15-5a1e0000SSSS
// (class) and ...5a1e1000SSSS (interface), SSSS being the serial in the comments below.
namespace corvane::identifiers {

// A plain aggregate of two views. In this header they look at string literals, which live as long
// as the program or library that holds them, so a pair can be copied freely (kAll holds copies)
// without allocating or dangling. A pair built elsewhere from a temporary string would not have
// that guarantee.
struct CORVANE_EXPORT ClassIdentifiers {
  // Comes first in the braces. Both members have the same type, so a swapped pair still compiles;
  // the digit that differs between the two texts is what shows which is which.
  std::string_view class_id;
  // The same text as class_id but for one digit, 0 there and 1 here, in the last group. Comparing
  // views compares characters, so case matters: the texts here are lowercase, hyphenated and
  // without braces, and input in another form must be normalized first.
  std::string_view interface_id;
};

// Has a prefix of its own, outside the DNS numbering. The digit that marks the interface also sits
// one place further right: the sixth of the last group (c0a7e0... and c0a7e1...), where the other
// entries change the fifth (5a1e0... and 5a1e1...). Code that derived one identifier from the
// other by position would therefore fail for this entry; read both members instead.
inline constexpr ClassIdentifiers kCollection{"8e5b1f3a-2c4d-4e6f-9a01-c0a7e0000001",
                                              "8e5b1f3a-2c4d-4e6f-9a01-c0a7e1000001"};
// Worked example of the scheme: serial 0102 gives a last group of 5a1e00000102 for the class and
// 5a1e10000102 for the interface. The serial is the same in both.
inline constexpr ClassIdentifiers kNS_MessageHeader{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000102",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e10000102"};
inline constexpr ClassIdentifiers kNS_Question{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000103",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000103"};
inline constexpr ClassIdentifiers kNS_ResourceRecord{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000104",
                                                     "3f0c2a61-8d4e-4b7a-9c15-5a1e10000104"};
// The serial is not the DNS type number: an A record is type 1 on the wire, and its serial is
// 0105. A type number cannot be turned into an identifier by arithmetic.
inline constexpr ClassIdentifiers kNS_RDATA_A{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000105",
                                              "3f0c2a61-8d4e-4b7a-9c15-5a1e10000105"};
// Serials may have gaps, here from 0105 to 0108, so a missing number does not mean a missing line.
inline constexpr ClassIdentifiers kNS_RDATA_SOA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000108",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000108"};
inline constexpr ClassIdentifiers kNS_RDATA_HINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000109",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000109"};
// From here to PTR the serials run from 0161 to 0168 without a gap. The data of each of these
// record types is a single domain name, yet each has its own pair, so the identifier alone tells
// them apart.
inline constexpr ClassIdentifiers kNS_RDATA_CNAME{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000161",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000161"};
inline constexpr ClassIdentifiers kNS_RDATA_MB{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000162",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000162"};
inline constexpr ClassIdentifiers kNS_RDATA_MD{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000163",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000163"};
inline constexpr ClassIdentifiers kNS_RDATA_MF{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000164",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000164"};
inline constexpr ClassIdentifiers kNS_RDATA_MG{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000165",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000165"};
inline constexpr ClassIdentifiers kNS_RDATA_MR{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000166",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000166"};
inline constexpr ClassIdentifiers kNS_RDATA_NS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000167",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000167"};
inline constexpr ClassIdentifiers kNS_RDATA_PTR{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000168",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000168"};
// The serials jump again, from 0168 to 0171.
inline constexpr ClassIdentifiers kNS_RDATA_MINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000171",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000171"};
inline constexpr ClassIdentifiers kNS_RDATA_MX{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000172",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000172"};
// The table-driven record-data classes (corvane/codec/table_rdata.h), from serial 0180.
inline constexpr ClassIdentifiers kNS_RDATA_GENERIC{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000180",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e10000180"};
// In kAll the entries from GENERIC on come after NSLookup, WhoIs and Telnet, although their
// serials are lower. The array is thus not sorted by identifier, and a binary search over it would
// miss entries.
inline constexpr ClassIdentifiers kNS_RDATA_TXT{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000181",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000181"};
inline constexpr ClassIdentifiers kNS_RDATA_WKS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000182",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000182"};
inline constexpr ClassIdentifiers kNS_RDATA_AAAA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000183",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000183"};
inline constexpr ClassIdentifiers kNS_RDATA_SRV{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000184",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000184"};
inline constexpr ClassIdentifiers kNS_RDATA_NAPTR{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000185",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000185"};
inline constexpr ClassIdentifiers kNS_RDATA_OPT{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000186",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000186"};
inline constexpr ClassIdentifiers kNS_RDATA_DS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000187",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000187"};
inline constexpr ClassIdentifiers kNS_RDATA_SSHFP{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000188",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000188"};
inline constexpr ClassIdentifiers kNS_RDATA_RRSIG{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000189",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000189"};
// The serials advance as decimal digits although the text is hexadecimal: 0190 follows 0189, and
// 018a to 018f are not used. Adding one to the parsed value of 0189 would give 018a, which belongs
// to no entry.
inline constexpr ClassIdentifiers kNS_RDATA_NSEC{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000190",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000190"};
inline constexpr ClassIdentifiers kNS_RDATA_DNSKEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000191",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e10000191"};
inline constexpr ClassIdentifiers kNS_RDATA_NSEC3{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000192",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000192"};
inline constexpr ClassIdentifiers kNS_RDATA_NSEC3PARAM{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000193",
                                                       "3f0c2a61-8d4e-4b7a-9c15-5a1e10000193"};
inline constexpr ClassIdentifiers kNS_RDATA_TLSA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000194",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000194"};
// CDS data has the same layout as DS data, as CDNSKEY has that of DNSKEY and HTTPS that of SVCB.
// The pairs are still distinct, so none may stand in for its twin.
inline constexpr ClassIdentifiers kNS_RDATA_CDS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000195",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000195"};
inline constexpr ClassIdentifiers kNS_RDATA_CDNSKEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000196",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e10000196"};
inline constexpr ClassIdentifiers kNS_RDATA_SVCB{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000197",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000197"};
inline constexpr ClassIdentifiers kNS_RDATA_HTTPS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000198",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000198"};
// The last serial of this run. Only 0200 lies between it and NSLookup at 0201, so further
// record-data classes soon need another free range.
inline constexpr ClassIdentifiers kNS_RDATA_CAA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000199",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000199"};
// The three client classes keep the DNS prefix, each starting a hundred of its own: 0201, 0301 and
// 0401.
inline constexpr ClassIdentifiers kNSLookup{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000201",
                                            "3f0c2a61-8d4e-4b7a-9c15-5a1e10000201"};
inline constexpr ClassIdentifiers kWhoIs{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000301",
                                         "3f0c2a61-8d4e-4b7a-9c15-5a1e10000301"};
inline constexpr ClassIdentifiers kTelnet{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000401",
                                          "3f0c2a61-8d4e-4b7a-9c15-5a1e10000401"};

// Every entry above, for checks over the whole table.
inline constexpr std::array<ClassIdentifiers, 40> kAll = {kCollection,
                                                          kNS_MessageHeader,
                                                          kNS_Question,
                                                          kNS_ResourceRecord,
                                                          kNS_RDATA_A,
                                                          kNS_RDATA_SOA,
                                                          kNS_RDATA_HINFO,
                                                          kNS_RDATA_CNAME,
                                                          kNS_RDATA_MB,
                                                          kNS_RDATA_MD,
                                                          kNS_RDATA_MF,
                                                          kNS_RDATA_MG,
                                                          kNS_RDATA_MR,
                                                          kNS_RDATA_NS,
                                                          kNS_RDATA_PTR,
                                                          kNS_RDATA_MINFO,
                                                          kNS_RDATA_MX,
                                                          kNSLookup,
                                                          kWhoIs,
                                                          kTelnet,
                                                          kNS_RDATA_GENERIC,
                                                          kNS_RDATA_TXT,
                                                          kNS_RDATA_WKS,
                                                          kNS_RDATA_AAAA,
                                                          kNS_RDATA_SRV,
                                                          kNS_RDATA_NAPTR,
                                                          kNS_RDATA_OPT,
                                                          kNS_RDATA_DS,
                                                          kNS_RDATA_SSHFP,
                                                          kNS_RDATA_RRSIG,
                                                          kNS_RDATA_NSEC,
                                                          kNS_RDATA_DNSKEY,
                                                          kNS_RDATA_NSEC3,
                                                          kNS_RDATA_NSEC3PARAM,
                                                          kNS_RDATA_TLSA,
                                                          kNS_RDATA_CDS,
                                                          kNS_RDATA_CDNSKEY,
                                                          kNS_RDATA_SVCB,
                                                          kNS_RDATA_HTTPS,
                                                          kNS_RDATA_CAA};

}  // namespace corvane::identifiers
