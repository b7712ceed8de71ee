/*
 * Gives the library's classes and their interfaces fixed textual identifiers, as compile-time
 * constants that need no start-up code. Each named entry pairs a class identifier with an
 * interface identifier, and the array at the end copies the entries so that a check can walk the
 * whole table. A new class therefore needs two edits that the compiler does not tie together: its
 * own entry, and a line in the array with the array's count raised to match. The array does not
 * follow the order of declaration, so refer to an entry by its name and not by an index.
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

// An aggregate of two views that own no characters: the entries below point at string literals,
// which live as long as the program, so copies are cheap and stay valid. Brace initialization
// fills the fields in the order declared. Both have the same type, so a swapped pair would compile
// without complaint; keep the class identifier first.
struct CORVANE_EXPORT ClassIdentifiers {
  // In each entry below this is text of 36 characters in the 8-4-4-4-12 grouping, lower-case and
  // without braces. Comparing views compares characters exactly, so the same identifier in upper
  // case or within braces is unequal until it is brought to this form.
  std::string_view class_id;
  // In each entry this differs from class_id by a single digit of the last group, 0 for the class
  // and 1 for the interface. An entry made by copying another needs the new serial in both
  // strings.
  std::string_view interface_id;
};

// Stands outside the DNS numbering, with a base of its own. The digit that marks the interface is
// the sixth of the last group here (c0a7e0000001 against c0a7e1000001), while in the entries below
// it is the fifth (5a1e00000102 against 5a1e10000102).
inline constexpr ClassIdentifiers kCollection{"8e5b1f3a-2c4d-4e6f-9a01-c0a7e0000001",
                                              "8e5b1f3a-2c4d-4e6f-9a01-c0a7e1000001"};
// The numbering opens at 0102; no entry has 0101. The last group splits into 5a1e, then 0000 or
// 1000, then the serial, so 5a1e10000102 reads as the interface with serial 0102.
inline constexpr ClassIdentifiers kNS_MessageHeader{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000102",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e10000102"};
inline constexpr ClassIdentifiers kNS_Question{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000103",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000103"};
inline constexpr ClassIdentifiers kNS_ResourceRecord{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000104",
                                                     "3f0c2a61-8d4e-4b7a-9c15-5a1e10000104"};
// The serial is not the DNS type number: this is type 1 with serial 0105. Code that needs the type
// cannot derive it from the identifier.
inline constexpr ClassIdentifiers kNS_RDATA_A{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000105",
                                              "3f0c2a61-8d4e-4b7a-9c15-5a1e10000105"};
// No entry has 0106 or 0107. Such gaps do no harm, because nothing here computes one serial from
// another; the identifiers only have to differ.
inline constexpr ClassIdentifiers kNS_RDATA_SOA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000108",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000108"};
inline constexpr ClassIdentifiers kNS_RDATA_HINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000109",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000109"};
// The serials jump from 0109 to 0161, where a run of eight begins that ends with kNS_RDATA_PTR at
// 0168. The run is alphabetical by name and not ordered by type number: type 5 here stands ahead
// of kNS_RDATA_NS, which is type 2.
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
// Type 12. The name also ends that of kNS_RDATA_NSAP_PTR (type 23, serial 01a0), which is a
// separate entry with its own pair.
inline constexpr ClassIdentifiers kNS_RDATA_PTR{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000168",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000168"};
// No entry lies between 0168 and 0171. This run has just two members, 0171 and 0172.
inline constexpr ClassIdentifiers kNS_RDATA_MINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000171",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000171"};
inline constexpr ClassIdentifiers kNS_RDATA_MX{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000172",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000172"};
// The table-driven record-data classes (corvane/codec/table_rdata.h), from serial 0180.
inline constexpr ClassIdentifiers kNS_RDATA_GENERIC{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000180",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e10000180"};
inline constexpr ClassIdentifiers kNS_RDATA_TXT{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000181",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000181"};
// From this entry (type 11) to kNS_RDATA_CAA (type 257) the serials rise with the DNS type number,
// though not in step with it: type 28 comes next as 0183 and type 33 after it as 0184.
inline constexpr ClassIdentifiers kNS_RDATA_WKS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000182",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000182"};
// Type 28. Take care not to confuse it with kNS_RDATA_A (type 1, serial 0105) or kNS_RDATA_A6
// (type 38, serial 01ac) when editing: a wrong name among these three still compiles, since the
// entries all have one type.
inline constexpr ClassIdentifiers kNS_RDATA_AAAA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000183",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000183"};
inline constexpr ClassIdentifiers kNS_RDATA_SRV{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000184",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000184"};
inline constexpr ClassIdentifiers kNS_RDATA_NAPTR{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000185",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000185"};
inline constexpr ClassIdentifiers kNS_RDATA_OPT{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000186",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000186"};
// Type 43. kNS_RDATA_CDS differs from this name by one letter but is type 59 with serial 0195.
inline constexpr ClassIdentifiers kNS_RDATA_DS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000187",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000187"};
inline constexpr ClassIdentifiers kNS_RDATA_SSHFP{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000188",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000188"};
// Up to 0199 the serials step as if they were decimal, so the next one is 0190, and 018a to 018f
// have no entry.
inline constexpr ClassIdentifiers kNS_RDATA_RRSIG{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000189",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000189"};
// Read as hexadecimal, 0190 is seven above 0189 and not one above it. Subtracting serials
// therefore does not give the number of classes between two entries.
inline constexpr ClassIdentifiers kNS_RDATA_NSEC{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000190",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000190"};
inline constexpr ClassIdentifiers kNS_RDATA_DNSKEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000191",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e10000191"};
// This name is the beginning of the next one, kNS_RDATA_NSEC3PARAM, and itself begins with
// kNS_RDATA_NSEC. Search for whole words when renaming or replacing, or the neighbours change too.
inline constexpr ClassIdentifiers kNS_RDATA_NSEC3{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000192",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000192"};
inline constexpr ClassIdentifiers kNS_RDATA_NSEC3PARAM{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000193",
                                                       "3f0c2a61-8d4e-4b7a-9c15-5a1e10000193"};
inline constexpr ClassIdentifiers kNS_RDATA_TLSA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000194",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000194"};
inline constexpr ClassIdentifiers kNS_RDATA_CDS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000195",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000195"};
inline constexpr ClassIdentifiers kNS_RDATA_CDNSKEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000196",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e10000196"};
inline constexpr ClassIdentifiers kNS_RDATA_SVCB{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000197",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e10000197"};
// The DNS standard gives types 64 and 65 the same data format, yet each has its own pair here, so
// the identifier alone still tells this class from kNS_RDATA_SVCB.
inline constexpr ClassIdentifiers kNS_RDATA_HTTPS{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000198",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000198"};
// Type 257, far above the 65 of the entry before it. The types between them that the table covers
// come further down, such as kNS_RDATA_OPENPGPKEY, type 61, at 01b7.
inline constexpr ClassIdentifiers kNS_RDATA_CAA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000199",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000199"};
// After 0199 the serials go on in hexadecimal (019a ...), below the resolver's 0201.
inline constexpr ClassIdentifiers kNS_RDATA_RP{"3f0c2a61-8d4e-4b7a-9c15-5a1e0000019a",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e1000019a"};
// Type 18, after 17 at 019a. From there the serials rise with the type number once more, up to
// 32769 at 01cf, passing over the types that the entries above already hold.
inline constexpr ClassIdentifiers kNS_RDATA_AFSDB{"3f0c2a61-8d4e-4b7a-9c15-5a1e0000019b",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e1000019b"};
inline constexpr ClassIdentifiers kNS_RDATA_X25{"3f0c2a61-8d4e-4b7a-9c15-5a1e0000019c",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e1000019c"};
inline constexpr ClassIdentifiers kNS_RDATA_ISDN{"3f0c2a61-8d4e-4b7a-9c15-5a1e0000019d",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e1000019d"};
inline constexpr ClassIdentifiers kNS_RDATA_RT{"3f0c2a61-8d4e-4b7a-9c15-5a1e0000019e",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e1000019e"};
inline constexpr ClassIdentifiers kNS_RDATA_NSAP{"3f0c2a61-8d4e-4b7a-9c15-5a1e0000019f",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e1000019f"};
// After 019f the next hexadecimal value is 01a0, and the same carry comes again at 01b0, 01c0 and
// 01d0. Stepping in decimal, as before 0199, would leave the letters out.
inline constexpr ClassIdentifiers kNS_RDATA_NSAP_PTR{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a0",
                                                     "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a0"};
// Type 24, apart from kNS_RDATA_RRSIG, which is type 46 with serial 0189. A text search for SIG
// finds both.
inline constexpr ClassIdentifiers kNS_RDATA_SIG{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a1",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a1"};
// Type 25. Five other names end in KEY as well: DNSKEY, CDNSKEY, IPSECKEY, RKEY and OPENPGPKEY. A
// replacement of the bare word would touch all six entries.
inline constexpr ClassIdentifiers kNS_RDATA_KEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a2",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a2"};
inline constexpr ClassIdentifiers kNS_RDATA_PX{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a3",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a3"};
inline constexpr ClassIdentifiers kNS_RDATA_GPOS{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a4",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a4"};
// Type 29 comes straight after 27, because type 28 is kNS_RDATA_AAAA and already has 0183. A type
// is not listed a second time to close a hole in the order.
inline constexpr ClassIdentifiers kNS_RDATA_LOC{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a5",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a5"};
inline constexpr ClassIdentifiers kNS_RDATA_NXT{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a6",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a6"};
inline constexpr ClassIdentifiers kNS_RDATA_EID{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a7",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a7"};
inline constexpr ClassIdentifiers kNS_RDATA_NIMLOC{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a8",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a8"};
// Type 34. Its neighbours 33 and 35 are kNS_RDATA_SRV and kNS_RDATA_NAPTR, at 0184 and 0185, so
// the next entry here is type 36.
inline constexpr ClassIdentifiers kNS_RDATA_ATMA{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001a9",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001a9"};
inline constexpr ClassIdentifiers kNS_RDATA_KX{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001aa",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e100001aa"};
inline constexpr ClassIdentifiers kNS_RDATA_CERT{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001ab",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001ab"};
inline constexpr ClassIdentifiers kNS_RDATA_A6{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001ac",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e100001ac"};
inline constexpr ClassIdentifiers kNS_RDATA_DNAME{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001ad",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001ad"};
inline constexpr ClassIdentifiers kNS_RDATA_SINK{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001ae",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001ae"};
// Type 42, following 40; type 41 is kNS_RDATA_OPT at 0186.
inline constexpr ClassIdentifiers kNS_RDATA_APL{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001af",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001af"};
// Type 45, following 42: types 43 and 44 are kNS_RDATA_DS and kNS_RDATA_SSHFP. The serial still
// moves by one, from 01af to 01b0.
inline constexpr ClassIdentifiers kNS_RDATA_IPSECKEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b0",
                                                     "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b0"};
// Type 49, following 45: types 46, 47 and 48 have serials 0189, 0190 and 0191.
inline constexpr ClassIdentifiers kNS_RDATA_DHCID{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b1",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b1"};
// Type 53, following 49: types 50, 51 and 52 have serials 0192 to 0194. The DNS standard gives
// this type the data format of kNS_RDATA_TLSA, but the two keep separate identifiers.
inline constexpr ClassIdentifiers kNS_RDATA_SMIMEA{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b2",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b2"};
// Type 55. Type 54 has no entry in the table at all, unlike the other numbers passed over just
// above, which have earlier serials.
inline constexpr ClassIdentifiers kNS_RDATA_HIP{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b3",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b3"};
inline constexpr ClassIdentifiers kNS_RDATA_NINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b4",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b4"};
inline constexpr ClassIdentifiers kNS_RDATA_RKEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b5",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b5"};
inline constexpr ClassIdentifiers kNS_RDATA_TALINK{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b6",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b6"};
// Type 61, following 58: types 59 and 60 are kNS_RDATA_CDS and kNS_RDATA_CDNSKEY, at 0195 and
// 0196.
inline constexpr ClassIdentifiers kNS_RDATA_OPENPGPKEY{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b7",
                                                       "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b7"};
inline constexpr ClassIdentifiers kNS_RDATA_CSYNC{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b8",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b8"};
inline constexpr ClassIdentifiers kNS_RDATA_ZONEMD{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001b9",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e100001b9"};
// Type 66, following 63: types 64 and 65 are kNS_RDATA_SVCB and kNS_RDATA_HTTPS, at 0197 and 0198.
inline constexpr ClassIdentifiers kNS_RDATA_DSYNC{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001ba",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001ba"};
inline constexpr ClassIdentifiers kNS_RDATA_HHIT{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001bb",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001bb"};
inline constexpr ClassIdentifiers kNS_RDATA_BRID{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001bc",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001bc"};
// The type number leaps from 68 to 99 while the serial moves by one, from 01bc to 01bd: the serial
// counts classes and leaves no room for types in between. This entry is distinct from
// kNS_RDATA_TXT at 0181.
inline constexpr ClassIdentifiers kNS_RDATA_SPF{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001bd",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001bd"};
inline constexpr ClassIdentifiers kNS_RDATA_UINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001be",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001be"};
inline constexpr ClassIdentifiers kNS_RDATA_UID{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001bf",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001bf"};
// Type 102. The carry from 01bf to 01c0 falls in the middle of types 99 to 103, which stay
// consecutive across it.
inline constexpr ClassIdentifiers kNS_RDATA_GID{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c0",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c0"};
inline constexpr ClassIdentifiers kNS_RDATA_UNSPEC{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c1",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c1"};
inline constexpr ClassIdentifiers kNS_RDATA_NID{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c2",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c2"};
// The 32 belongs to the name and has no bearing on the serial, 01c3. The next entry, with 64 in
// its name, is simply one serial further.
inline constexpr ClassIdentifiers kNS_RDATA_L32{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c3",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c3"};
inline constexpr ClassIdentifiers kNS_RDATA_L64{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c4",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c4"};
inline constexpr ClassIdentifiers kNS_RDATA_LP{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c5",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c5"};
inline constexpr ClassIdentifiers kNS_RDATA_EUI48{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c6",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c6"};
// Type 109, next to 108 for kNS_RDATA_EUI48. The two names differ only in their digits, as do the
// two serials, 01c6 and 01c7, so check both strings when touching either line.
inline constexpr ClassIdentifiers kNS_RDATA_EUI64{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c7",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c7"};
// Type 256, the first in this run that does not fit in one byte. The serial is unaffected and goes
// on from 01c7 to 01c8.
inline constexpr ClassIdentifiers kNS_RDATA_URI{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c8",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c8"};
// Type 258; the 257 skipped here is kNS_RDATA_CAA at 0199.
inline constexpr ClassIdentifiers kNS_RDATA_AVC{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001c9",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001c9"};
inline constexpr ClassIdentifiers kNS_RDATA_DOA{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001ca",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001ca"};
inline constexpr ClassIdentifiers kNS_RDATA_AMTRELAY{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001cb",
                                                     "3f0c2a61-8d4e-4b7a-9c15-5a1e100001cb"};
inline constexpr ClassIdentifiers kNS_RDATA_RESINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001cc",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e100001cc"};
inline constexpr ClassIdentifiers kNS_RDATA_WALLET{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001cd",
                                                   "3f0c2a61-8d4e-4b7a-9c15-5a1e100001cd"};
// Type 32768, after 262 for the entry before. This is one more than a signed 16-bit integer can
// hold, a limit that matters to code that stores type numbers but not to these identifiers.
inline constexpr ClassIdentifiers kNS_RDATA_TA{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001ce",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e100001ce"};
inline constexpr ClassIdentifiers kNS_RDATA_DLV{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001cf",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e100001cf"};
// The highest serial among the record-data entries, and the last element of kAll, at index 94. The
// next value is 01d1, and 48 remain, 01d1 to 0200, before kNSLookup at 0201.
inline constexpr ClassIdentifiers kNS_RDATA_CH_A{"3f0c2a61-8d4e-4b7a-9c15-5a1e000001d0",
                                                 "3f0c2a61-8d4e-4b7a-9c15-5a1e100001d0"};
// The three client classes each open a block of their own: 0201, 0301 and 0401. In kAll they stand
// elsewhere, at indexes 17 to 19, between kNS_RDATA_MX and kNS_RDATA_GENERIC, so an index worked
// out from the order of declaration would pick the wrong entry.
inline constexpr ClassIdentifiers kNSLookup{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000201",
                                            "3f0c2a61-8d4e-4b7a-9c15-5a1e10000201"};
inline constexpr ClassIdentifiers kWhoIs{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000301",
                                         "3f0c2a61-8d4e-4b7a-9c15-5a1e10000301"};
// An entry added to the table has to be listed in kAll below too, or a check over the array passes
// it by. Listing it without raising the count of 95 does not compile. Raising the count without
// listing it does compile, and leaves a pair of empty views at the end of the array.
inline constexpr ClassIdentifiers kTelnet{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000401",
                                          "3f0c2a61-8d4e-4b7a-9c15-5a1e10000401"};

// Every entry above, for checks over the whole table.
inline constexpr std::array<ClassIdentifiers, 95> kAll = {kCollection,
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
                                                          kNS_RDATA_CAA,
                                                          kNS_RDATA_RP,
                                                          kNS_RDATA_AFSDB,
                                                          kNS_RDATA_X25,
                                                          kNS_RDATA_ISDN,
                                                          kNS_RDATA_RT,
                                                          kNS_RDATA_NSAP,
                                                          kNS_RDATA_NSAP_PTR,
                                                          kNS_RDATA_SIG,
                                                          kNS_RDATA_KEY,
                                                          kNS_RDATA_PX,
                                                          kNS_RDATA_GPOS,
                                                          kNS_RDATA_LOC,
                                                          kNS_RDATA_NXT,
                                                          kNS_RDATA_EID,
                                                          kNS_RDATA_NIMLOC,
                                                          kNS_RDATA_ATMA,
                                                          kNS_RDATA_KX,
                                                          kNS_RDATA_CERT,
                                                          kNS_RDATA_A6,
                                                          kNS_RDATA_DNAME,
                                                          kNS_RDATA_SINK,
                                                          kNS_RDATA_APL,
                                                          kNS_RDATA_IPSECKEY,
                                                          kNS_RDATA_DHCID,
                                                          kNS_RDATA_SMIMEA,
                                                          kNS_RDATA_HIP,
                                                          kNS_RDATA_NINFO,
                                                          kNS_RDATA_RKEY,
                                                          kNS_RDATA_TALINK,
                                                          kNS_RDATA_OPENPGPKEY,
                                                          kNS_RDATA_CSYNC,
                                                          kNS_RDATA_ZONEMD,
                                                          kNS_RDATA_DSYNC,
                                                          kNS_RDATA_HHIT,
                                                          kNS_RDATA_BRID,
                                                          kNS_RDATA_SPF,
                                                          kNS_RDATA_UINFO,
                                                          kNS_RDATA_UID,
                                                          kNS_RDATA_GID,
                                                          kNS_RDATA_UNSPEC,
                                                          kNS_RDATA_NID,
                                                          kNS_RDATA_L32,
                                                          kNS_RDATA_L64,
                                                          kNS_RDATA_LP,
                                                          kNS_RDATA_EUI48,
                                                          kNS_RDATA_EUI64,
                                                          kNS_RDATA_URI,
                                                          kNS_RDATA_AVC,
                                                          kNS_RDATA_DOA,
                                                          kNS_RDATA_AMTRELAY,
                                                          kNS_RDATA_RESINFO,
                                                          kNS_RDATA_WALLET,
                                                          kNS_RDATA_TA,
                                                          kNS_RDATA_DLV,
                                                          kNS_RDATA_CH_A};

}  // namespace corvane::identifiers
