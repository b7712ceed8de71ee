/*
 * Checks the decoding of whole resource records, where writing Raw fills the owner name, type,
 * class, TTL and RDLENGTH and then creates a record-data object chosen by the type. Names resolve
 * against the message in Reference, which the record also hands to that object. Fields are stored
 * one after another as they are decoded, so a failure leaves a mixture of new, default and old
 * values, and the tables spell that mixture out. Other tests cover direct property writes, sharing
 * of buffers and object lifetime.
 */
#include "corvane/codec/ns_resource_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_rdata_hinfo.h"
#include "corvane/codec/single_name_rdata.h"
#include "corvane/library/registry.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using test::Bytes;
using test::DescriptionOf;
using test::ErrorOf;
using test::Hex;

// Both the CNAME and the HINFO failure rows expect this text, which shows that an error raised by
// the record-data object reaches the caller of the record's Raw unchanged.
constexpr const char* kReferenceNotSet = "Raw cannot be set until the reference property is set.";

struct RecordState {
  std::string name;
  std::int16_t type;
  std::int16_t cls;
  std::int32_t ttl;
  std::int16_t rdlength;
  bool operator==(const RecordState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RecordState& s) {
  return os << "{" << s.name << ", " << s.type << ", " << s.cls << ", " << s.ttl << ", "
            << s.rdlength << "}";
}

// Covers the fixed fields only. RDATA and Raw are left out because they follow rules of their own
// on failure, so tests have to check them separately.
RecordState StateOf(const NS_ResourceRecord& r) {
  return {r.NAME(), r.R_TYPE(), r.R_CLASS(), r.TTL(), r.RDLENGTH()};
}

void SetState(NS_ResourceRecord& r, const RecordState& s) {
  r.NAME(s.name);
  r.R_TYPE(s.type);
  r.R_CLASS(s.cls);
  r.TTL(s.ttl);
  r.RDLENGTH(s.rdlength);
}

// The class name of the record's RDATA, or "none".
std::string RDataClass(const NS_ResourceRecord& r) {
  // RDATA holds an object value even when there is no object, so the test for null has to come
  // after the conversion.
  ObjectRef o = r.RDATA().ToObject();
  return o ? std::string(o->Type().class_name) : "none";
}

// A record with an uncompressed one-label owner name "x" and the given fixed fields.
std::string Record(int type, int cls, std::string ttl, const std::string& rdata) {
  // Type, class and length are split into high and low byte, so type 0x8000 becomes 80 00. The TTL
  // must already be four encoded bytes. The length is taken from rdata, so a record whose RDLENGTH
  // disagrees with its data has to be spelled out by hand.
  return Bytes({1, "x", 0, type >> 8, type & 0xFF, cls >> 8, cls & 0xFF}) + ttl +
         Bytes({static_cast<int>(rdata.size()) >> 8, static_cast<int>(rdata.size()) & 0xFF}) +
         rdata;
}
// 0x0E10 is 3600.
const std::string kTtl3600 = Bytes({0, 0, 0x0E, 0x10});

// "ab" starts at offset 12 and "cde" at 15, so C0 0C reads "ab.cde" and C0 0F reads "cde".
const std::string kRef = test::ReferenceWithAt12(Bytes({2, "ab", 3, "cde", 0}));
// Every value differs from the initial state ("", 1, 1, 0, 0), so a field that was reset can be
// told from one that was left untouched.
const RecordState kOld{"old.name", 2, 3, 77, 9};

TEST(ResourceRecordTest, NewRecordIsInItsInitialState) {
  NS_ResourceRecord r;
  EXPECT_EQ(StateOf(r), (RecordState{"", 1, 1, 0, 0}));
  EXPECT_EQ(RDataClass(r), "none");
  // The property is of object kind from the start; it just refers to nothing.
  EXPECT_TRUE(r.RDATA().IsObject());
  EXPECT_EQ(r.Raw(), "");
}

TEST(ResourceRecordTest, DecodesARecordWithACompressedOwner) {
  // In order: a pointer to offset 12, type 1, class 1, TTL 0x0E10, RDLENGTH 4 and the address
  // bytes. The last C0 00 is plain address data (192.0), not a pointer.
  const std::string raw = Bytes({0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x0E, 0x10, 0x00,
                                 0x04, 0xC0, 0x00, 0x02, 0x01});
  // The rest of a datagram after the record changes nothing.
  for (const std::string& input : {raw, raw + Bytes({0xC0, 0x0C, 0, 1, 0, 1, 9, 9, 9, 9})}) {
    NS_ResourceRecord r;
    r.Reference(kRef);
    r.Raw(input);
    EXPECT_EQ(StateOf(r), (RecordState{"ab.cde", 1, 1, 3600, 4}));
    ASSERT_EQ(RDataClass(r), "NS_RDATA_A");
    EXPECT_EQ(r.RDATA().ToObject()->Get("ADDRESS"), Value("192.0.2.1"));
    // Raw gives back the whole input, including bytes after the end of the record.
    EXPECT_EQ(Hex(r.Raw()), Hex(input));
    // A decoder only: later writes to the fields leave Raw as it was written.
    r.TTL(5);
    EXPECT_EQ(r.TTL(), 5);
    EXPECT_EQ(Hex(r.Raw()), Hex(input));
  }
}

TEST(ResourceRecordTest, SharesTheMessageAndTheRawBytesInsteadOfCopying) {
  auto message =
      std::make_shared<const std::string>(test::ReferenceWithAt12(Bytes({2, "ab", 3, "cde", 0})));
  auto record = std::make_shared<const std::string>(Bytes({0xC0, 0x0C, 0, 5, 0, 1}) + kTtl3600 +
                                                    Bytes({0, 2, 0xC0, 0x0C}));
  auto r = std::make_shared<NS_ResourceRecord>();
  r->Put("Reference", Value(message));
  r->Put("Raw", Value(record));
  // Comparing the pointers is the point here, since equal text would not reveal a copy.
  EXPECT_EQ(r->Get("Raw").ToTextRef().get(), record.get());
  ObjectRef cname = r->Get("RDATA").ToObject();
  ASSERT_TRUE(cname);
  EXPECT_EQ(cname->Get("CNAME"), Value("ab.cde"));
  // The record data must receive the record's own buffer, so that decoding many records of one
  // message does not duplicate that message.
  EXPECT_EQ(cname->Get("Reference").ToTextRef().get(), message.get());
}

TEST(ResourceRecordTest, EachTypeGetsItsRecordDataClass) {
  struct Case {
    int type;
    std::string rdata;
    const char* rdata_class;
    const char* member;  // one field of the record data, read by name
    Value expected;
  };
  const std::string name = Bytes({0xC0, 0x0C});
  // Types 10, 11 and 16 are supported but have no record-data class: they decode without error,
  // leave RDATA empty, and their null member skips the field check. In the SOA row RNAME is "h"
  // plus a pointer to "cde", and the serial 7 follows it directly.
  const Case cases[] = {
      {1, Bytes({10, 0, 0, 1}), "NS_RDATA_A", "ADDRESS", "10.0.0.1"},
      {2, name, "NS_RDATA_NS", "NSDNAME", "ab.cde"},
      {3, name, "NS_RDATA_MD", "MADNAME", "ab.cde"},
      {4, name, "NS_RDATA_MF", "MADNAME", "ab.cde"},
      {5, name, "NS_RDATA_CNAME", "CNAME", "ab.cde"},
      {6, Bytes({0xC0, 0x0C, 1, "h", 0xC0, 0x0F, 0, 0, 0, 7}) + std::string(16, '\0'),
       "NS_RDATA_SOA", "SERIAL", Value(std::int32_t{7})},
      {7, name, "NS_RDATA_MB", "MADNAME", "ab.cde"},
      {8, name, "NS_RDATA_MG", "MADNAME", "ab.cde"},
      {9, name, "NS_RDATA_MR", "NEWNAME", "ab.cde"},
      {10, Bytes({1, 2, 3}), "none", nullptr, {}},
      {11, Bytes({10, 0, 0, 1, 6, 0x80}), "none", nullptr, {}},
      {12, Bytes({1, "p", 0xC0, 0x0C}), "NS_RDATA_PTR", "PTRDNAME", "p.ab.cde"},
      {13, Bytes({3, "cpu", 2, "os"}), "NS_RDATA_HINFO", "OS", "os"},
      {14, Bytes({0xC0, 0x0C, 1, "e", 0}), "NS_RDATA_MINFO", "EMAILBX", "e"},
      {15, Bytes({0, 10, 0xC0, 0x0C}), "NS_RDATA_MX", "EXCHANGE", "ab.cde"},
      {16, Bytes({5, "hello"}), "none", nullptr, {}},
  };
  for (const Case& c : cases) {
    NS_ResourceRecord r;
    r.Reference(kRef);
    // Record data held from an earlier decode is replaced (or released for 10, 11 and 16).
    r.Raw(Record(1, 1, kTtl3600, Bytes({1, 1, 1, 1})));
    // Holding the first object keeps its address from being used again, so the inequality below
    // really proves that a new object was created.
    ObjectRef before = r.RDATA().ToObject();
    r.Raw(Record(c.type, 1, kTtl3600, c.rdata));
    EXPECT_EQ(StateOf(r), (RecordState{"x", static_cast<std::int16_t>(c.type), 1, 3600,
                                       static_cast<std::int16_t>(c.rdata.size())}));
    EXPECT_EQ(RDataClass(r), c.rdata_class) << c.type;
    if (c.member) {
      ObjectRef o = r.RDATA().ToObject();
      EXPECT_NE(o, before) << c.type;
      EXPECT_EQ(o->Get(c.member), c.expected) << c.type;
    }
  }
}

TEST(ResourceRecordTest, FixedFields) {
  struct Case {
    std::string raw;
    RecordState expected;
  };
  const std::string a = Bytes({0, 4, 1, 2, 3, 4});
  // Masking off the top bit turns FF FF FF FF into 2147483647 and 80 00 00 00 into 0. The rows
  // with RDLENGTH 32767 and 0 still carry a full four-byte address, which decodes in spite of the
  // wrong length. In the last row 0, 0, 0, 9 is the TTL and the single byte 5 becomes RDLENGTH.
  const Case cases[] = {
      // The top bit of the wire TTL is dropped.
      {Bytes({0, 0, 1, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}) + a, {"", 1, 1, 2147483647, 4}},
      {Bytes({0, 0, 1, 0, 1, 0x80, 0, 0, 0}) + a, {"", 1, 1, 0, 4}},
      {Bytes({0, 0, 1, 0, 4, 0x80, 0, 0, 1}) + a, {"", 1, 4, 1, 4}},
      // RDLENGTH is stored as found, not used.
      {Bytes({0, 0, 1, 0, 3, 0, 0, 0, 0, 0x7F, 0xFF, 1, 2, 3, 4}), {"", 1, 3, 0, 32767}},
      {Bytes({0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}), {"", 1, 2, 0, 0}},
      // A record cut short after its type and class: missing values read as 0, a lone byte as
      // its own value. TXT carries no record-data object, so nothing refuses the missing data.
      {Bytes({1, "x", 0, 0, 16, 0, 1}), {"x", 16, 1, 0, 0}},
      {Bytes({1, "x", 0, 0, 16, 0, 1, 0, 0, 1}), {"x", 16, 1, 1, 0}},
      {Bytes({1, "x", 0, 0, 16, 0, 1, 0, 0, 0, 9, 5}), {"x", 16, 1, 9, 5}},
  };
  for (const Case& c : cases) {
    // No reference is set. The owner names here contain no pointers, and address data decodes
    // without one, unlike CNAME or HINFO data.
    NS_ResourceRecord r;
    // Starting from other values shows that missing fields are written as 0 and not merely
    // skipped.
    SetState(r, kOld);
    r.Raw(c.raw);
    EXPECT_EQ(StateOf(r), c.expected) << Hex(c.raw);
  }
}

TEST(ResourceRecordTest, DecodingFailuresLeaveTheStatesOfTheFailingStep) {
  // Four such labels and three dots make 255 characters, the longest NAME accepted. With "x." in
  // front the name in the failing row reaches 257.
  const std::string long_label(63, 'l');
  // A message whose name at offset 12 is 255 characters long (four 63-byte labels).
  const std::string long_ref =
      test::ReferenceWithAt12(Bytes({63}) + long_label + Bytes({63}) + long_label + Bytes({63}) +
                              long_label + Bytes({63}) + long_label + Bytes({0}));
  struct Case {
    const char* what;
    std::string reference;
    std::string raw;
    int error;
    std::string description;  // checked when not empty
    RecordState after;
    std::string rdata_after;  // "old": still the object held before
  };
  // The rows follow the decoding order: name, type, class, TTL, RDLENGTH, record data. What the
  // failing field holds depends on the kind of failure. A value that converts but is not allowed
  // resets it to its initial value, so type 28 leaves R_TYPE 1 and a long name leaves "". A value
  // too big for the signed field gives error 6 and keeps the old one, so type 32768 leaves 2.
  // Fields before it are new, those after it are old, and RDATA is replaced only once RDLENGTH has
  // been stored.
  const Case cases[] = {
      {"pointer without a reference", "",
       Bytes({0xC0, 0x0C, 0, 1, 0, 1}) + kTtl3600 + Bytes({0, 4, 1, 2, 3, 4}), 5, "", kOld, "old"},
      {"pointer outside the message", kRef, Bytes({0xC0, 0x40, 0, 1, 0, 1}), 5, "", kOld, "old"},
      {"name runs out", kRef, Bytes({3, "ab"}), 5, "", kOld, "old"},
      {"owner name of 257 characters",
       long_ref,
       Bytes({1, "x", 0xC0, 0x0C, 0, 1, 0, 1}),
       1,
       "NAME too long.",
       {"", 2, 3, 77, 9},
       "old"},
      {"type 28",
       kRef,
       Record(28, 1, kTtl3600, Bytes({0, 0})),
       1,
       "28 is an unsupported RR type.",
       {"x", 1, 3, 77, 9},
       "old"},
      {"type 0",
       kRef,
       Record(0, 1, kTtl3600, ""),
       1,
       "0 is an unsupported RR type.",
       {"x", 1, 3, 77, 9},
       "old"},
      {"type 17",
       kRef,
       Record(17, 1, kTtl3600, ""),
       1,
       "17 is an unsupported RR type.",
       {"x", 1, 3, 77, 9},
       "old"},
      {"type missing",
       kRef,
       Bytes({1, "x", 0}),
       1,
       "0 is an unsupported RR type.",
       {"x", 1, 3, 77, 9},
       "old"},
      {"type 32768", kRef, Record(0x8000, 1, kTtl3600, ""), 6, "", {"x", 2, 3, 77, 9}, "old"},
      {"class 255",
       kRef,
       Record(1, 255, kTtl3600, ""),
       1,
       "255 is an unsupported RR class.",
       {"x", 1, 1, 77, 9},
       "old"},
      {"class 0",
       kRef,
       Record(12, 0, kTtl3600, ""),
       1,
       "0 is an unsupported RR class.",
       {"x", 12, 1, 77, 9},
       "old"},
      {"class 65535", kRef, Record(5, 0xFFFF, kTtl3600, ""), 6, "", {"x", 5, 3, 77, 9}, "old"},
      {"rdlength 65535",
       kRef,
       Bytes({1, "x", 0, 0, 1, 0, 4}) + kTtl3600 + Bytes({0xFF, 0xFF, 1, 2, 3, 4}),
       6,
       "",
       {"x", 1, 4, 3600, 9},
       "old"},
      // Record data the new object refuses: the fixed fields are all new, and so is RDATA.
      {"short address",
       kRef,
       Record(1, 1, kTtl3600, Bytes({10, 0, 1})),
       5,
       "",
       {"x", 1, 1, 3600, 3},
       "NS_RDATA_A"},
      {"cname without a reference",
       "",
       Record(5, 1, kTtl3600, Bytes({1, "c", 0})),
       1,
       kReferenceNotSet,
       {"x", 5, 1, 3600, 3},
       "NS_RDATA_CNAME"},
      {"hinfo without a reference",
       "",
       Record(13, 1, kTtl3600, Bytes({1, "c", 1, "o"})),
       1,
       kReferenceNotSet,
       {"x", 13, 1, 3600, 4},
       "NS_RDATA_HINFO"},
      {"mx preference 65535",
       kRef,
       Record(15, 1, kTtl3600, Bytes({0xFF, 0xFF, 0})),
       6,
       "",
       {"x", 15, 1, 3600, 3},
       "NS_RDATA_MX"},
  };
  for (const Case& c : cases) {
    NS_ResourceRecord r;
    r.Reference(kRef);
    // This first decode supplies the object that a failure may have to preserve.
    r.Raw(Record(13, 1, kTtl3600, Bytes({1, "c", 1, "o"})));
    ObjectRef old_rdata = r.RDATA().ToObject();
    SetState(r, kOld);
    // The row's reference can only be set now: some rows have none, and the HINFO data decoded
    // above would have been refused without one.
    r.Reference(c.reference);
    // Caught by hand because the number, description and source of one and the same error are all
    // compared.
    try {
      r.Raw(c.raw);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.error) << c.what;
      if (!c.description.empty()) {
        EXPECT_EQ(e.description(), c.description) << c.what;
      }
      EXPECT_EQ(e.source(), "Corvane") << c.what;
    }
    EXPECT_EQ(StateOf(r), c.after) << c.what;
    EXPECT_EQ(Hex(r.Raw()), Hex(c.raw)) << c.what;  // the raw bytes are always the new ones
    if (c.rdata_after == std::string("old")) {
      EXPECT_EQ(r.RDATA().ToObject(), old_rdata) << c.what;
    } else {
      EXPECT_EQ(RDataClass(r), c.rdata_after) << c.what;
      // old_rdata is still held here, so a different pointer means a different object and not a
      // reused address.
      EXPECT_NE(r.RDATA().ToObject(), old_rdata) << c.what;
    }
  }
}

TEST(ResourceRecordTest, RefusedRecordDataStaysInTheStateItsClassLeft) {
  NS_ResourceRecord r;  // no reference
  EXPECT_EQ(DescriptionOf([&] {
              r.Raw(Record(5, 1, kTtl3600, Bytes({1, "c", 0})));
            }),
            kReferenceNotSet);
  // The new object is put into RDATA before its bytes are accepted, so it can be inspected after
  // the refusal.
  ObjectRef cname = r.RDATA().ToObject();
  ASSERT_TRUE(cname);
  EXPECT_EQ(cname->Get("CNAME"), Value(""));
  EXPECT_EQ(ErrorOf([&] { r.Raw(Record(1, 1, kTtl3600, Bytes({10, 0, 1}))); }), 5);
  // Three bytes are too few for an address. Nothing of them is kept: the field shows its starting
  // value, not a partial 10.0.1.
  EXPECT_EQ(r.RDATA().ToObject()->Get("ADDRESS"), Value("0.0.0.0"));
}

// The 255-character limit applies to the owner's NAME only. "p." plus the 255 characters behind
// the pointer gives 257, a length that NAME refuses.
TEST(ResourceRecordTest, RecordDataNamesMayExceed255Characters) {
  const std::string label(63, 'n');
  NS_ResourceRecord r;
  r.Reference(test::ReferenceWithAt12(Bytes({63}) + label + Bytes({63}) + label + Bytes({63}) +
                                      label + Bytes({63}) + label + Bytes({0})));
  r.Raw(Record(12, 1, kTtl3600, Bytes({1, "p", 0xC0, 0x0C})));
  EXPECT_EQ(r.RDATA().ToObject()->Get("PTRDNAME").ToText().size(), 257u);
}

TEST(ResourceRecordTest, ARecordDecodedFromItsMessageKeepsThatMessageAsItsReference) {
  // The decoder's way: the record's bytes are a stretch of the very message its names point
  // into. Later writes of Raw resolve against that message still, and a new Reference replaces it.
  const std::string cname = Bytes({0xC0, 0x0C, 0, 5, 0, 1}) + kTtl3600 + Bytes({0, 2, 0xC0, 0x0C});
  // The record's bytes are appended to the reference, so they begin at kRef.size() and the
  // pointers at offsets 12 and 15 still find the same names.
  auto message = std::make_shared<const std::string>(kRef + cname);
  NS_ResourceRecord r;
  // Decode takes the message and the record's stretch of it together, so no Reference has to be
  // written first. It reports its outcome through ok(), which must be tested before the fields are
  // used.
  ASSERT_TRUE(r.Decode(message, rdata::SharedBytes(message, kRef.size(), cname.size())).ok());
  EXPECT_EQ(r.NAME(), "ab.cde");
  ObjectRef data = r.RDATA().ToObject();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Get("Reference").ToTextRef().get(), message.get());

  // These bytes are not part of the message, yet their pointers resolve in it, because the record
  // has kept it as its reference.
  r.Raw(Bytes({0xC0, 0x0F, 0, 2, 0, 1}) + kTtl3600 + Bytes({0, 2, 0xC0, 0x0C}));
  EXPECT_EQ(r.NAME(), "cde");  // offset 15 of the message the record came from
  EXPECT_EQ(r.RDATA().ToObject()->Get("NSDNAME"), Value("ab.cde"));
  EXPECT_EQ(r.RDATA().ToObject()->Get("Reference").ToTextRef().get(), message.get());

  // The same message written as Reference changes nothing; another one is used from then on.
  r.Reference(Value(message));
  EXPECT_EQ(r.NAME(), "cde");
  r.Reference(test::ReferenceWithAt12(Bytes({1, "q", 3, "rst", 0})));
  EXPECT_EQ(r.NAME(), "cde");  // a name decoded before keeps its text
  // The same bytes that gave "ab.cde" at the start now give "q.rst", as offset 12 is looked up in
  // the new reference.
  r.Raw(cname);
  EXPECT_EQ(r.NAME(), "q.rst");
}

TEST(ResourceRecordTest, EmptyRawReturnsToTheInitialStateKeepingTheReference) {
  NS_ResourceRecord r;
  r.Reference(kRef);
  r.Raw(Bytes({0xC0, 0x0C, 0, 15, 0, 1}) + kTtl3600 + Bytes({0, 4, 0, 1, 0xC0, 0x0C}));
  ASSERT_EQ(RDataClass(r), "NS_RDATA_MX");
  // A weak pointer watches the object without owning it; the temporary strong reference ends with
  // this statement, so only the record keeps the object alive.
  std::weak_ptr<Object> mx = r.RDATA().ToObject();
  r.Raw("");
  EXPECT_EQ(StateOf(r), (RecordState{"", 1, 1, 0, 0}));
  EXPECT_EQ(RDataClass(r), "none");
  EXPECT_TRUE(mx.expired());  // the record held the only reference and released it
  EXPECT_EQ(r.Raw(), "");
  // The owner name is a pointer, so this decode would fail with error 5 if clearing Raw had
  // dropped the reference too.
  r.Raw(Bytes({0xC0, 0x0C, 0, 2, 0, 1}) + kTtl3600 + Bytes({0, 2, 0xC0, 0x0C}));
  EXPECT_EQ(r.NAME(), "ab.cde");  // the reference is still there
}

TEST(ResourceRecordTest, CheckedWrites) {
  struct Case {
    const char* member;
    Value written;
    std::optional<int> error;
    std::string description;
    Value after;
  };
  const std::string longest(255, 'n');
  // Each row starts from type 7, class 3, TTL 77 and RDLENGTH 9. A failed conversion (6 or 13)
  // keeps that value, while a converted value outside the supported set resets the field: type 17
  // leaves 1, type 32768 leaves 7. Likewise a 256-character name leaves NAME empty instead of
  // keeping "old.name". The value 16.6 rounds to 17 and is refused for that reason.
  const Case cases[] = {
      {"R_TYPE", Value(16), {}, "", Value(std::int16_t{16})},
      {"R_TYPE", Value("12"), {}, "", Value(std::int16_t{12})},
      {"R_TYPE", Value(0), 1, "0 is an unsupported RR type.", Value(std::int16_t{1})},
      {"R_TYPE", Value(17), 1, "17 is an unsupported RR type.", Value(std::int16_t{1})},
      {"R_TYPE", Value(-5), 1, "-5 is an unsupported RR type.", Value(std::int16_t{1})},
      // The description quotes the value as it was written, before rounding.
      {"R_TYPE", Value(16.6), 1, "16.6 is an unsupported RR type.", Value(std::int16_t{1})},
      {"R_TYPE", Value(32768), 6, "", Value(std::int16_t{7})},
      {"R_TYPE", Value("mx"), 13, "", Value(std::int16_t{7})},
      {"R_CLASS", Value(4), {}, "", Value(std::int16_t{4})},
      {"R_CLASS", Value(5), 1, "5 is an unsupported RR class.", Value(std::int16_t{1})},
      {"R_CLASS", Value(255), 1, "255 is an unsupported RR class.", Value(std::int16_t{1})},
      {"R_CLASS", Value(-32769), 6, "", Value(std::int16_t{3})},
      {"NAME", Value(longest), {}, "", Value(longest)},
      {"NAME", Value(longest + "n"), 1, "NAME too long.", Value("")},
      {"NAME", Value(42), {}, "", Value("42")},
      // TTL and RDLENGTH are stored without any check beyond their conversion.
      {"TTL", Value(-1), {}, "", Value(std::int32_t{-1})},
      {"TTL", Value(2147483648.0), 6, "", Value(std::int32_t{77})},
      {"RDLENGTH", Value(-5), {}, "", Value(std::int16_t{-5})},
      {"RDLENGTH", Value(40000), 6, "", Value(std::int16_t{9})},
  };
  for (const Case& c : cases) {
    auto r = std::make_shared<NS_ResourceRecord>();
    SetState(*r, {"old.name", 7, 3, 77, 9});
    try {
      r->Put(c.member, c.written);
      // Reached only when the write succeeded, so a row that expected an error fails here.
      EXPECT_FALSE(c.error) << c.member << " " << c.description;
    } catch (const Error& e) {
      // An empty optional equals no number, so an error in a row that expected none fails as well.
      EXPECT_EQ(e.number(), c.error) << c.member;
      if (!c.description.empty()) {
        EXPECT_EQ(e.description(), c.description);
      }
    }
    EXPECT_EQ(r->Get(c.member), c.after) << c.member << " " << c.description;
  }
}

TEST(ResourceRecordTest, RDataIsAPlainObjectReference) {
  auto r = std::make_shared<NS_ResourceRecord>();
  ObjectRef hinfo = CreateObject("Corvane.NS_RDATA_HINFO");
  r->Put("RDATA", hinfo);
  EXPECT_EQ(r->Get("RDATA").ToObject(), hinfo);             // the object itself, not a copy
  ObjectRef other = std::make_shared<NS_ResourceRecord>();  // any object is stored unchanged
  r->Put("RDATA", other);
  EXPECT_EQ(r->Get("RDATA").ToObject(), other);
  // Text is not an object, so the write fails with error 13 and the object stored before stays in
  // place.
  EXPECT_EQ(ErrorOf([&] { r->Put("RDATA", "text"); }), 13);
  EXPECT_EQ(r->Get("RDATA").ToObject(), other);
  // Null counts as an object value, so it clears the property without an error.
  r->Put("RDATA", nullptr);
  EXPECT_EQ(r->Get("RDATA").ToObject(), nullptr);
  // Callers cannot create records, nor record data other than HINFO.
  EXPECT_EQ(ErrorOf([] { CreateObject("Corvane.NS_ResourceRecord"); }), 429);
}

}  // namespace
}  // namespace corvane
