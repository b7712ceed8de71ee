#include "every_field.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/single_name_rdata.h"

namespace corvane::bench {

namespace {

template <class C>
const C& As(const Object& data, bool checked) {
  if (checked && dynamic_cast<const C*>(&data) == nullptr) {
    throw std::logic_error("every_field: RDATA is not the class of the record's type");
  }
  return static_cast<const C&>(data);
}

// The numbers are added as the unsigned values they stand for on the wire.
std::uint64_t Number(std::int16_t v) { return static_cast<std::uint16_t>(v); }
std::uint64_t Number(std::int32_t v) { return static_cast<std::uint32_t>(v); }

std::uint64_t ReadData(std::int16_t type, const Object& data, bool checked) {
  switch (type) {
    case 1:
      return As<NS_RDATA_A>(data, checked).ADDRESS().size();
    case 2:
      return As<NS_RDATA_NS>(data, checked).NSDNAME().size();
    case 3:
      return As<NS_RDATA_MD>(data, checked).MADNAME().size();
    case 4:
      return As<NS_RDATA_MF>(data, checked).MADNAME().size();
    case 5:
      return As<NS_RDATA_CNAME>(data, checked).CNAME().size();
    case 6: {
      const auto& soa = As<NS_RDATA_SOA>(data, checked);
      return soa.MNAME().size() + soa.RNAME().size() + Number(soa.SERIAL()) +
             Number(soa.REFRESH()) + Number(soa.RETRY()) + Number(soa.EXPIRE()) +
             Number(soa.MINIMUM());
    }
    case 7:
      return As<NS_RDATA_MB>(data, checked).MADNAME().size();
    case 8:
      return As<NS_RDATA_MG>(data, checked).MADNAME().size();
    case 9:
      return As<NS_RDATA_MR>(data, checked).NEWNAME().size();
    case 12:
      return As<NS_RDATA_PTR>(data, checked).PTRDNAME().size();
    case 13: {
      const auto& hinfo = As<NS_RDATA_HINFO>(data, checked);
      return hinfo.CPU().size() + hinfo.OS().size();
    }
    case 14: {
      const auto& minfo = As<NS_RDATA_MINFO>(data, checked);
      return minfo.RMAILBX().size() + minfo.EMAILBX().size();
    }
    case 15: {
      const auto& mx = As<NS_RDATA_MX>(data, checked);
      return Number(mx.PREFERENCE()) + mx.EXCHANGE().size();
    }
    default:
      if (checked) throw std::logic_error("every_field: RDATA for a type that has no class");
      return 0;
  }
}

}  // namespace

void ReadEveryField(const DecodedMessage& message, FieldsRead& read, bool checked) {
  for (int f = 0; f < NS_MessageHeader::kFieldCount; ++f) {
    read.sum += Number(message.header->FieldValue(static_cast<NS_MessageHeader::Field>(f)));
  }
  for (const auto& q : message.questions) {
    read.sum += q->QNAME().size() + Number(q->QTYPE()) + Number(q->QCLASS());
  }
  for (const auto* section : {&message.answer, &message.authority, &message.additional}) {
    for (const auto& r : *section) {
      const std::string name = r->NAME();
      read.sum += name.size() + Number(r->R_TYPE()) + Number(r->R_CLASS()) + Number(r->TTL());
      read.lengths += Number(r->RDLENGTH());
      // RDATA is an object reference, empty for the types that carry no object.
      if (const ObjectRef data = r->RDATA().ToObject()) {
        read.sum += ReadData(r->R_TYPE(), *data, checked);
      }
      ++read.records;
    }
  }
}

}  // namespace corvane::bench
