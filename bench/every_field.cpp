/*
 * Walks a decoded message through its typed accessors and adds what it reads to the caller's
 * totals. ReadEveryField goes through the header, the questions and the three record sections, and
 * a Reader built over the same FieldsRead picks the RDATA class by the record's type number.
 * Numbers enter the sum by value and texts by length, and either counts as one field. Nothing is
 * reset here, so the totals grow over successive messages until the caller clears them.
 */
#include "every_field.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/single_name_rdata.h"
#include "corvane/codec/table_rdata.h"

namespace corvane::bench {

namespace {

// With `checked` false the caller must guarantee the class, because a static_cast to a wrong one
// is undefined behavior.
template <class C>
const C& As(const Object& data, bool checked) {
  if (checked && dynamic_cast<const C*>(&data) == nullptr) {
    throw std::logic_error("every_field: RDATA is not the class of the record's type");
  }
  return static_cast<const C&>(data);
}

// The numbers are added as the unsigned values they stand for on the wire.
std::uint64_t Unsigned(std::int16_t v) { return static_cast<std::uint16_t>(v); }
// Going through uint32_t first stops sign extension: -1 adds 4294967295, not 2^64 - 1.
std::uint64_t Unsigned(std::int32_t v) { return static_cast<std::uint32_t>(v); }

class Reader {
 public:
  Reader(FieldsRead& read, bool checked) : read_(read), checked_(checked) {}

  template <class V>
  void Number(V v) {
    read_.sum += Unsigned(v);
    ++read_.fields;
  }

  // A text made by `append` into the reused buffer.
  template <class F>
  void Text(F&& append) {
    // The accessors append, so without the clear the size would include the text before.
    read_.buffer.clear();
    append(read_.buffer);
    Counted(read_.buffer.size());
  }

  // A text that the accessor hands out by reference, held already.
  void Held(const std::string& text) { Counted(text.size()); }

  // Each type number must lead to the class that As casts to. Types 2 to 5, 7 to 9 and 12 hold a
  // single name and share Name.
  void Data(std::int16_t type, const Object& data) {
    switch (type) {
      case 1:
        return Text([&](std::string& out) { As<NS_RDATA_A>(data, checked_).AppendAddress(out); });
      case 2:
        return Name<NS_RDATA_NS>(data);
      case 3:
        return Name<NS_RDATA_MD>(data);
      case 4:
        return Name<NS_RDATA_MF>(data);
      case 5:
        return Name<NS_RDATA_CNAME>(data);
      case 6: {
        const auto& soa = As<NS_RDATA_SOA>(data, checked_);
        Text([&](std::string& out) { soa.AppendMNAME(out); });
        Text([&](std::string& out) { soa.AppendRNAME(out); });
        Number(soa.SERIAL());
        Number(soa.REFRESH());
        Number(soa.RETRY());
        Number(soa.EXPIRE());
        return Number(soa.MINIMUM());
      }
      case 7:
        return Name<NS_RDATA_MB>(data);
      case 8:
        return Name<NS_RDATA_MG>(data);
      case 9:
        return Name<NS_RDATA_MR>(data);
      case 12:
        return Name<NS_RDATA_PTR>(data);
      case 13: {
        const auto& hinfo = As<NS_RDATA_HINFO>(data, checked_);
        Held(hinfo.CPU());
        return Held(hinfo.OS());
      }
      case 14: {
        const auto& minfo = As<NS_RDATA_MINFO>(data, checked_);
        Text([&](std::string& out) { minfo.AppendRMAILBX(out); });
        return Text([&](std::string& out) { minfo.AppendEMAILBX(out); });
      }
      case 15: {
        // A preference of 10 and an exchange of 16 characters add 26 to sum, 16 to text and 2 to
        // fields.
        const auto& mx = As<NS_RDATA_MX>(data, checked_);
        Number(mx.PREFERENCE());
        return Text([&](std::string& out) { mx.AppendEXCHANGE(out); });
      }
      case 28:
        // The address is field 0 of this class, reached by index rather than by a named accessor.
        return Text(
            [&](std::string& out) { As<NS_RDATA_AAAA>(data, checked_).AppendFieldText(0, out); });
      default:
        // Another type of the corpus would need a reading here, field by field, on every side.
        if (checked_) throw std::logic_error("every_field: a type the walk does not read");
        // Unchecked, such a record still counts in records and lengths, but its data adds nothing.
        return;
    }
  }

 private:
  void Counted(std::size_t length) {
    read_.sum += length;
    read_.text += length;
    ++read_.fields;
  }

  template <class C>
  void Name(const Object& data) {
    Text([&](std::string& out) { As<C>(data, checked_).AppendName(out); });
  }

  FieldsRead& read_;
  bool checked_;
};

}  // namespace

void ReadEveryField(const DecodedMessage& message, FieldsRead& read, bool checked) {
  Reader reader(read, checked);
  // The cast relies on the enum's values running from 0 to kFieldCount - 1.
  for (int f = 0; f < NS_MessageHeader::kFieldCount; ++f) {
    reader.Number(message.header->FieldValue(static_cast<NS_MessageHeader::Field>(f)));
  }
  for (const auto& q : message.questions) {
    reader.Held(q->QNAME());
    reader.Number(q->QTYPE());
    reader.Number(q->QCLASS());
  }
  for (const auto* section : {&message.answer, &message.authority, &message.additional}) {
    for (const auto& r : *section) {
      reader.Text([&](std::string& out) { r->AppendNAME(out); });
      reader.Number(r->R_TYPE());
      reader.Number(r->R_CLASS());
      reader.Number(r->TTL());
      // Added without Number, so RDLENGTH raises neither sum nor fields.
      read.lengths += Unsigned(r->RDLENGTH());
      // Null for the types that carry no object.
      if (const Object* data = r->RDATAObject()) reader.Data(r->R_TYPE(), *data);
      ++read.records;
    }
  }
}

}  // namespace corvane::bench
