// Records that the answer decoder builds in one allocation with their record data behave as
// records with a separate record-data object do: RDATA is the same object on every read, lives on
// while held after the record is released, and a later decode gives a new object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corvane/codec/internal/rdata_factory.h"
#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_resource_record.h"
#include "support/bytes.h"

namespace corvane {
namespace {

using test::Bytes;

// A message with the labels of ab.cde at offset 12, and records whose name points there.
const std::string kMessage = test::ReferenceWithAt12(Bytes({2, "ab", 3, "cde", 0}));

std::string ARecordBytes(int last_octet) {
  return Bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4, 192, 0, 2, last_octet});
}

std::shared_ptr<NS_ResourceRecord> Decoded(std::int16_t built_for, const std::string& raw) {
  std::shared_ptr<NS_ResourceRecord> r = rdata::CreateRecordFor(built_for);
  r->Put("Reference", Value(kMessage));
  r->Put("Raw", Value(raw));
  return r;
}

TEST(RecordWithDataTest, RecordDataIsOneObjectThatOutlivesItsRecord) {
  std::shared_ptr<NS_ResourceRecord> record = Decoded(1, ARecordBytes(1));
  const ObjectRef first = record->RDATA().ToObject();
  ASSERT_TRUE(first);
  EXPECT_EQ(record->Get("RDATA").ToObject(), first);
  EXPECT_EQ(first->Type().class_name, "NS_RDATA_A");
  record.reset();
  EXPECT_EQ(first->Get("ADDRESS").ToText(), "192.0.2.1");
}

TEST(RecordWithDataTest, ALaterDecodeGivesANewObject) {
  std::shared_ptr<NS_ResourceRecord> record = Decoded(1, ARecordBytes(1));
  const ObjectRef first = record->RDATA().ToObject();
  record->Put("Raw", Value(ARecordBytes(2)));
  const ObjectRef second = record->RDATA().ToObject();
  EXPECT_NE(second, first);
  EXPECT_EQ(first->Get("ADDRESS").ToText(), "192.0.2.1");
  EXPECT_EQ(second->Get("ADDRESS").ToText(), "192.0.2.2");
  record->Put("Raw", Value(ARecordBytes(3)));
  EXPECT_NE(record->RDATA().ToObject(), second);
  EXPECT_EQ(first->Get("ADDRESS").ToText(), "192.0.2.1");
}

TEST(RecordWithDataTest, OtherTypesAndWrittenRecordDataAreTheirOwnObjects) {
  // Built for an A record, decoding an NS record: an object of the NS class.
  std::shared_ptr<NS_ResourceRecord> record =
      Decoded(1, Bytes({0xC0, 0x0C, 0, 2, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 0x0C}));
  EXPECT_EQ(record->RDATA().ToObject()->Get("NSDNAME").ToText(), "ab.cde");

  record = Decoded(1, ARecordBytes(1));
  auto mine = std::make_shared<NS_RDATA_A>();
  record->RDATA(Value(mine));
  EXPECT_EQ(record->RDATA().ToObject(), mine);
  record->RDATA(nullptr);
  EXPECT_FALSE(record->RDATA().ToObject());
  record->Put("Raw", Value(ARecordBytes(4)));
  EXPECT_EQ(record->RDATA().ToObject()->Get("ADDRESS").ToText(), "192.0.2.4");
  record->Put("Raw", Value(""));  // back to the initial state: no record data
  EXPECT_FALSE(record->RDATA().ToObject());
}

}  // namespace
}  // namespace corvane
