#pragma once

#include <array>
#include <string_view>

#include "corvane/automation/export.h"

// The fixed identifiers of every class and interface of the library, defined once. Frozen: once
// released, an identifier is never changed or reused (callers and type libraries keep them); a
// new class gets new ones. The DNS classes count up from 3f0c2a61-8d4e-4b7a-9c15-5a1e0000SSSS
// (class) and ...5a1e1000SSSS (interface), SSSS being the serial in the comments below.
namespace corvane::identifiers {

struct CORVANE_EXPORT ClassIdentifiers {
  std::string_view class_id;
  std::string_view interface_id;
};

inline constexpr ClassIdentifiers kCollection{"8e5b1f3a-2c4d-4e6f-9a01-c0a7e0000001",
                                              "8e5b1f3a-2c4d-4e6f-9a01-c0a7e1000001"};
inline constexpr ClassIdentifiers kNS_MessageHeader{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000102",
                                                    "3f0c2a61-8d4e-4b7a-9c15-5a1e10000102"};
inline constexpr ClassIdentifiers kNS_Question{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000103",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000103"};
inline constexpr ClassIdentifiers kNS_ResourceRecord{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000104",
                                                     "3f0c2a61-8d4e-4b7a-9c15-5a1e10000104"};
inline constexpr ClassIdentifiers kNS_RDATA_A{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000105",
                                              "3f0c2a61-8d4e-4b7a-9c15-5a1e10000105"};
inline constexpr ClassIdentifiers kNS_RDATA_SOA{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000108",
                                                "3f0c2a61-8d4e-4b7a-9c15-5a1e10000108"};
inline constexpr ClassIdentifiers kNS_RDATA_HINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000109",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000109"};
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
inline constexpr ClassIdentifiers kNS_RDATA_MINFO{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000171",
                                                  "3f0c2a61-8d4e-4b7a-9c15-5a1e10000171"};
inline constexpr ClassIdentifiers kNS_RDATA_MX{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000172",
                                               "3f0c2a61-8d4e-4b7a-9c15-5a1e10000172"};
inline constexpr ClassIdentifiers kNSLookup{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000201",
                                            "3f0c2a61-8d4e-4b7a-9c15-5a1e10000201"};
inline constexpr ClassIdentifiers kWhoIs{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000301",
                                         "3f0c2a61-8d4e-4b7a-9c15-5a1e10000301"};
inline constexpr ClassIdentifiers kTelnet{"3f0c2a61-8d4e-4b7a-9c15-5a1e00000401",
                                          "3f0c2a61-8d4e-4b7a-9c15-5a1e10000401"};

// Every entry above, for checks over the whole table.
inline constexpr std::array<ClassIdentifiers, 20> kAll = {
    kCollection,  kNS_MessageHeader, kNS_Question,    kNS_ResourceRecord,
    kNS_RDATA_A,  kNS_RDATA_SOA,     kNS_RDATA_HINFO, kNS_RDATA_CNAME,
    kNS_RDATA_MB, kNS_RDATA_MD,      kNS_RDATA_MF,    kNS_RDATA_MG,
    kNS_RDATA_MR, kNS_RDATA_NS,      kNS_RDATA_PTR,   kNS_RDATA_MINFO,
    kNS_RDATA_MX, kNSLookup,         kWhoIs,          kTelnet};

}  // namespace corvane::identifiers
