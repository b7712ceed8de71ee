// The rule every name and text field that callers write shares, for every class at once: at most
// 255 characters; a longer value empties that field, raises error 1 "<FIELD> too long." and
// leaves every other property as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/ns_rdata_minfo.h"
#include "corvane/codec/ns_rdata_mx.h"
#include "corvane/codec/ns_rdata_soa.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/single_name_rdata.h"
#include "support/errors.h"

namespace corvane {
namespace {

struct LimitedField {
  const char* field;
  const char* too_long;
  ObjectRef (*make)();
};

template <class C>
ObjectRef Make() {
  return std::make_shared<C>();
}

const LimitedField kFields[] = {
    {"NAME", "NAME too long.", Make<NS_ResourceRecord>},
    {"CNAME", "CNAME too long.", Make<NS_RDATA_CNAME>},
    {"MADNAME", "MADNAME too long.", Make<NS_RDATA_MB>},
    {"MADNAME", "MADNAME too long.", Make<NS_RDATA_MD>},
    {"MADNAME", "MADNAME too long.", Make<NS_RDATA_MF>},
    {"MADNAME", "MADNAME too long.", Make<NS_RDATA_MG>},
    {"NEWNAME", "NEWNAME too long.", Make<NS_RDATA_MR>},
    {"NSDNAME", "NSDNAME too long.", Make<NS_RDATA_NS>},
    {"PTRDNAME", "PTRDNAME too long.", Make<NS_RDATA_PTR>},
    {"RMAILBX", "RMAILBX too long.", Make<NS_RDATA_MINFO>},
    {"EMAILBX", "EMAILBX too long.", Make<NS_RDATA_MINFO>},
    {"EXCHANGE", "EXCHANGE too long.", Make<NS_RDATA_MX>},
    {"MNAME", "MNAME too long.", Make<NS_RDATA_SOA>},
    {"RNAME", "RNAME too long.", Make<NS_RDATA_SOA>},
    {"CPU", "CPU too long.", Make<NS_RDATA_HINFO>},
    {"OS", "OS too long.", Make<NS_RDATA_HINFO>},
};

// Every readable property but `except` and the composed Raw, by name, in slot order.
std::vector<Value> OtherProperties(Object& o, std::string_view except) {
  std::vector<Value> values;
  for (const MemberInfo& m : o.Type().members) {
    if (m.kind != MemberKind::PropertyGet || NamesEqual(m.name, except) || m.name == "Raw") {
      continue;
    }
    values.push_back(o.Get(m.name));
  }
  return values;
}

TEST(LimitedTextFieldsTest, HoldAtMost255CharactersAndALongerValueEmptiesOnlyThatField) {
  const std::string longest(255, 'x');
  for (const LimitedField& f : kFields) {
    ObjectRef o = f.make();
    SCOPED_TRACE(std::string(o->Type().class_name) + "." + f.field);
    // Give every field of the object a value of its own first, so a wrong one emptied shows.
    for (const LimitedField& other : kFields) {
      if (o->Type().Find(other.field, MemberKind::PropertyPut) != nullptr) {
        o->Put(other.field, std::string("keep.") + other.field);
      }
    }
    o->Put(f.field, longest);
    EXPECT_EQ(o->Get(f.field), Value(longest));
    const std::vector<Value> others = OtherProperties(*o, f.field);

    test::ExpectError([&] { o->Put(f.field, longest + "y"); }, 1, f.too_long);
    EXPECT_EQ(o->Get(f.field), Value(""));
    EXPECT_EQ(OtherProperties(*o, f.field), others);

    o->Put(f.field, "de");
    EXPECT_EQ(o->Get(f.field), Value("de"));
  }
}

}  // namespace
}  // namespace corvane
