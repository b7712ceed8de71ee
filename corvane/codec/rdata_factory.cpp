/*
 * Maps a record type number to a new record-data object of the class written for that type, handed
 * back as the common ObjectRef. A type outside the switch gives a null reference, so a caller must
 * test the result before decoding into it.
 */
#include "corvane/codec/rdata_factory.h"

#include <memory>

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/single_name_rdata.h"

namespace corvane::rdata {

namespace {
template <class C>
ObjectRef Make() {
  return std::make_shared<C>();
}
}  // namespace

// Each call makes an object of its own, so two records of one type do not share fields.
ObjectRef CreateForType(std::int16_t type) {
  switch (type) {
    case 1: return Make<NS_RDATA_A>();
    case 2: return Make<NS_RDATA_NS>();
    case 3: return Make<NS_RDATA_MD>();
    case 4: return Make<NS_RDATA_MF>();
    case 5: return Make<NS_RDATA_CNAME>();
    case 6: return Make<NS_RDATA_SOA>();
    case 7: return Make<NS_RDATA_MB>();
    case 8: return Make<NS_RDATA_MG>();
    case 9: return Make<NS_RDATA_MR>();
    case 12: return Make<NS_RDATA_PTR>();
    case 13: return Make<NS_RDATA_HINFO>();
    case 14: return Make<NS_RDATA_MINFO>();
    case 15: return Make<NS_RDATA_MX>();
    default: return nullptr;  // 10 NULL, 11 WKS, 16 TXT: no record-data object
  }
}

}  // namespace corvane::rdata
