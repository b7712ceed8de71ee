/*
 * Checks how the bytes of a DNS response turn into a Value: one comma-separated text in simple
 * mode, a collection of record objects in object mode. Small builders each make one record, Answer
 * places such records by section in a response to a single fixed query, and Message wraps the
 * bytes in the shared pointer the decoders take. The tests go from good answers through record
 * types that are skipped or kept to messages that must raise. Where the public decoders are run on
 * the same bytes, they have to agree with DecodeResponse.
 */
#include "corvane/resolver/internal/response_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/message_decoder.h"
#include "fixtures/dns_responder.h"
#include "support/bytes.h"
#include "support/errors.h"

namespace corvane {
namespace {

using resolver::DecodeResponse;
using namespace test::dns;

// The header takes 12 bytes and the question 22 (18 for the name, 4 for type and class), so the
// first record after this question starts at offset 34, or 0x22. Changing the name moves that
// offset, which the pointer loop case below has written into its bytes.
const std::string kQuery = Header(0x1234, kFlagRD, 1, 0, 0, 0) + Question("www.corvane.test", 1);
const std::string kOwner = Name("www.corvane.test");
const std::string kMessageTooShort = "DNS message is shorter than its header and section counts.";

TextRef Message(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

std::string Answer(const Sections& s) { return AnswerTo(kQuery, s); }

std::string Cname(std::string_view target) { return Record(kQuestionName, 5, 1, 60, Name(target)); }
std::string Ptr(std::string_view target) { return Record(kQuestionName, 12, 1, 60, Name(target)); }
std::string Ns(std::string_view target) {
  return Record(Name("corvane.test"), 2, 1, 60, Name(target));
}
// The 16-bit preference stands before the host name in MX data, so the name starts two bytes into
// it.
std::string Mx(std::string_view target) {
  return Record(Name("corvane.test"), 15, 1, 60, Word16(10) + Name(target));
}
// Records of types that no record class decodes.
std::string Aaaa() { return Record(kQuestionName, 28, 1, 60, std::string(16, '\x01')); }
// Three 16-bit fields, priority, weight and port, come before the target name.
std::string Srv() {
  return Record(kQuestionName, 33, 1, 60, Word16(0) + Word16(0) + Word16(53) + Name("x"));
}
// OPT reuses the fixed record fields: the owner is the root name, and the class field holds a UDP
// payload size, here 1232. That is far outside the classes 1-4 an ordinary record may have, so a
// decoder must not apply the class check to it.
std::string Opt() { return Record(Name(""), 41, 1232, 0, ""); }
std::string PrivateType() { return Record(kQuestionName, 65280, 1, 60, "\x07"); }

// Gives the types in collection order, so one comparison checks both which records were kept and
// where they stand. The casts are unchecked: the result must hold a Collection whose items are all
// NS_ResourceRecord.
std::vector<std::int16_t> TypesOf(const Value& result) {
  std::vector<std::int16_t> types;
  for (const Value& item : *std::static_pointer_cast<Collection>(result.ToObject())) {
    types.push_back(std::static_pointer_cast<NS_ResourceRecord>(item.ToObject())->R_TYPE());
  }
  return types;
}

// The text comes from A and PTR records of the answer section alone. When there are none it is
// "Non-existent domain", whether the response carries a name error or just records of other types,
// such as a lone MX.
TEST(ResponseDecoderTest, SimpleModeListsAddressesAndPointerNames) {
  struct Case {
    const char* what;
    Sections sections;
    std::string expected;
  };
  const Case cases[] = {
      {"two addresses, no blanks",
       {{ARecord(kQuestionName, "192.0.2.1"), ARecord(kQuestionName, "192.0.2.2")}},
       "192.0.2.1,192.0.2.2"},
      {"a CNAME adds nothing",
       {{Cname("www.corvane.test"), ARecord(kOwner, "192.0.2.1")}},
       "192.0.2.1"},
      {"a reverse answer", {{Ptr("www.corvane.test")}}, "www.corvane.test"},
      {"a pointer name compressed against the question",
       {{Record(kQuestionName, 12, 1, 60, test::Bytes({4, "host", 0xC0, 0x0C}))}},
       "host.www.corvane.test"},
      {"pointer names and addresses keep wire order",
       {{Ptr("a.corvane.test"), ARecord(kQuestionName, "192.0.2.7"), Ptr("b.corvane.test")}},
       "a.corvane.test,192.0.2.7,b.corvane.test"},
      {"name error without records", {{}, {}, {}, kRcodeNameError}, "Non-existent domain"},
      {"only other types", {{Mx("mail.corvane.test")}}, "Non-existent domain"},
      {"addresses outside the answer section do not count",
       {{}, {ARecord(kOwner, "192.0.2.8")}, {ARecord(kOwner, "192.0.2.9")}},
       "Non-existent domain"},
      {"an AAAA record is stepped over",
       {{ARecord(kQuestionName, "192.0.2.1"), Aaaa(), ARecord(kQuestionName, "192.0.2.2")}},
       "192.0.2.1,192.0.2.2"},
      {"a truncated answer is decoded as far as its counts go",
       {{ARecord(kQuestionName, "192.0.2.1")}, {}, {}, 0, kFlagQR | kFlagTC},
       "192.0.2.1"},
  };
  for (const Case& c : cases) {
    const Value result = DecodeResponse(Message(Answer(c.sections)), true);
    // ToText is compared only once the result is known to be text; a failure here ends the whole
    // table, and c.what names the row.
    ASSERT_TRUE(result.IsText()) << c.what;
    EXPECT_EQ(result.ToText(), c.expected) << c.what;
  }
}

TEST(ResponseDecoderTest, SimpleModeNeverLooksPastTheAnswerSection) {
  // The authority and additional counts promise records that are not there, and bytes follow.
  std::string message = Header(0x1234, kFlagQR, 1, 1, 3, 5) + Question("www.corvane.test", 1) +
                        ARecord(kQuestionName, "192.0.2.1") + "\xFF\xFF\xFF";
  EXPECT_EQ(DecodeResponse(Message(message), true).ToText(), "192.0.2.1");
}

TEST(ResponseDecoderTest, ObjectModeCollectsEverySectionInWireOrder) {
  // Two answer, one authority and three additional records, which must come out as the six types
  // 1, 5, 2, 1, 15, 12 with no mark between the sections.
  const std::string answer =
      Answer({{ARecord(kQuestionName, "192.0.2.1"), Cname("www.corvane.test")},
              {Ns("ns1.corvane.test")},
              {ARecord(Name("ns1.corvane.test"), "192.0.2.53"), Mx("mail.corvane.test"),
               Ptr("p.corvane.test")}});
  const TextRef message = Message(answer);
  const Value result = DecodeResponse(message, false);
  ASSERT_TRUE(result.IsObject());
  EXPECT_EQ(TypesOf(result), (std::vector<std::int16_t>{1, 5, 2, 1, 15, 12}));

  // Each record got exactly its own bytes, cut from the datagram by its measured length, and
  // resolves compressed names against the whole datagram.
  auto records = std::static_pointer_cast<Collection>(result.ToObject());
  // The records begin where the query would end, because the response repeats the header and
  // question at the same length.
  std::size_t position = kQuery.size();
  for (const Value& item : *records) {
    auto record = std::static_pointer_cast<NS_ResourceRecord>(item.ToObject());
    // The measure starts at the front of the view it is given, so the view is cut at the current
    // record. A wrong length would shift every later comparison as well.
    const auto length = static_cast<std::size_t>(modBinaryUtilities::MeasureEntity(
        std::string_view(answer).substr(position), "ResourceRecord"));
    EXPECT_EQ(test::Hex(record->Raw()), test::Hex(answer.substr(position, length)));
    position += length;
  }
  // The six lengths must add up to the end of the datagram, with no byte left over.
  EXPECT_EQ(position, answer.size());
  // Item counts from 1, so this is the first record.
  auto first = std::static_pointer_cast<NS_ResourceRecord>(records->Item(1).ToObject());
  EXPECT_EQ(first->NAME(), "www.corvane.test");
  EXPECT_EQ(first->RDATA().ToObject()->Get("ADDRESS").ToText(), "192.0.2.1");
}

// The same name error that simple mode turns into a text gives an object here, with a count of 0
// and no error raised.
TEST(ResponseDecoderTest, ObjectModeWithoutRecordsGivesAnEmptyCollection) {
  const Value result = DecodeResponse(Message(Answer({{}, {}, {}, kRcodeNameError})), false);
  ASSERT_TRUE(result.IsObject());
  EXPECT_EQ(std::static_pointer_cast<Collection>(result.ToObject())->Count(), 0);
}

// Runs four record types through three sections, twelve messages in all, with default options.
TEST(ResponseDecoderTest, RecordsWithoutARecordClassAreSkippedInEverySection) {
  const std::string skipped[] = {Aaaa(), Srv(), Opt(), PrivateType()};
  for (const std::string& odd : skipped) {
    for (int section = 0; section < 3; ++section) {
      Sections s{{ARecord(kQuestionName, "192.0.2.1")},
                 {Ns("ns1.corvane.test")},
                 {ARecord(kOwner, "192.0.2.2")}};
      // Points into s, which is built anew on each pass, so the section number picks the list to
      // change and no earlier insertion remains.
      std::vector<std::string>* where[] = {&s.answer, &s.authority, &s.additional};
      // In the middle of its section, so the walk must go on by the skipped record's length.
      where[section]->insert(where[section]->begin(), odd);
      where[section]->push_back(Ptr("tail.corvane.test"));
      // Without the tail the types are 1, 2, 1, one for each section. The tail PTR closes its own
      // section, so it lands one place after that section's record: section 0 gives 1, 12, 2, 1
      // and section 2 gives 1, 2, 1, 12.
      std::vector<std::int16_t> expected = {1, 2, 1};
      const std::size_t tail_at[] = {1, 2, 3};
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(tail_at[section]), 12);
      const Value result = DecodeResponse(Message(Answer(s)), false);
      EXPECT_EQ(TypesOf(result), expected) << test::Hex(odd) << " in section " << section;

      // The public decoder shows the sections apart, each without the skipped record.
      const DecodedMessage message = DecodeMessage(Message(Answer(s)));
      std::size_t kept_in[] = {1, 1, 1};
      ++kept_in[section];  // the tail record; the skipped one is not counted
      EXPECT_EQ(message.answer.size(), kept_in[0]) << test::Hex(odd) << " in section " << section;
      EXPECT_EQ(message.authority.size(), kept_in[1])
          << test::Hex(odd) << " in section " << section;
      EXPECT_EQ(message.additional.size(), kept_in[2])
          << test::Hex(odd) << " in section " << section;
      // The last additional record is the PTR only when the tail went into that section; otherwise
      // it is the A record that was there from the start.
      EXPECT_EQ(message.additional.back()->R_TYPE(), section == 2 ? 12 : 1);
    }
  }
}

// With every type on, the records stepped over above are kept where they stand, each with the
// record-data object of its row; simple mode still reads addresses and pointer names only.
TEST(ResponseDecoderTest, EveryTypeOnKeepsEveryRecordWhereItStands) {
  const DecodeOptions every{.all_types = true};
  const std::string odd[] = {Aaaa(), Srv(), Opt(), PrivateType()};
  // Every section opens with one of the odd records, and the answer section ends with another, so
  // a dropped or moved one changes the type list.
  const Sections s{{odd[0], ARecord(kQuestionName, "192.0.2.1"), odd[1]},
                   {odd[2], Ns("ns1.corvane.test")},
                   {odd[3], Record(kQuestionName, 16, 1, 60, "\x02hi")}};
  const Value result = DecodeResponse(Message(Answer(s)), false, every);
  // R_TYPE is a signed 16-bit number, so type 65280 reads back as 65280 - 65536 = -256; the cast
  // gives the expected list the same value.
  EXPECT_EQ(TypesOf(result),
            (std::vector<std::int16_t>{28, 1, 33, 41, 2, static_cast<std::int16_t>(65280), 16}));
  // In the same order as the types above. The private type falls back to the generic class, and
  // TXT has a data object here, which it lacks under default options.
  const std::string classes[] = {"NS_RDATA_AAAA", "NS_RDATA_A",  "NS_RDATA_SRV",
                                 "NS_RDATA_OPT",  "NS_RDATA_NS", "NS_RDATA_GENERIC",
                                 "NS_RDATA_TXT"};
  std::size_t i = 0;
  for (const Value& item : *std::static_pointer_cast<Collection>(result.ToObject())) {
    const ObjectRef data =
        std::static_pointer_cast<NS_ResourceRecord>(item.ToObject())->RDATA().ToObject();
    // The object is dereferenced next, so a missing one has to stop the test here.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Type().class_name, classes[i++]);
  }
  // The AAAA record is an address too, yet it stays out of the text even with every type on.
  EXPECT_EQ(DecodeResponse(Message(Answer(s)), true, every).ToText(), "192.0.2.1");
}

TEST(ResponseDecoderTest, TypesWithoutRecordDataAreKept) {
  // NULL, WKS and TXT are types 1-16: decoded, with no record-data object.
  const Value result =
      DecodeResponse(Message(Answer({{Record(kQuestionName, 10, 1, 60, "\x01\x02"),
                                      Record(kQuestionName, 11, 1, 60, std::string(5, '\0')),
                                      Record(kQuestionName, 16, 1, 60, "\x02hi")}})),
                     false);
  EXPECT_EQ(TypesOf(result), (std::vector<std::int16_t>{10, 11, 16}));
  for (const Value& item : *std::static_pointer_cast<Collection>(result.ToObject())) {
    // RDATA still answers for these records, but the object reference it holds is empty, so
    // callers must test it before use.
    EXPECT_FALSE(std::static_pointer_cast<NS_ResourceRecord>(item.ToObject())->RDATA().ToObject());
  }
}

TEST(ResponseDecoderTest, MalformedMessagesRaise) {
  const std::string question = Question("www.corvane.test", 1);
  const std::string a = ARecord(kQuestionName, "192.0.2.1");
  struct Case {
    const char* what;
    std::string message;
    int number;
    std::string description;  // checked when not empty
  };
  // Three error numbers occur. Number 1 covers short messages, a bad class and looping pointers.
  // In the loop case the owner name is a pointer to offset 0x22, which is 34, the place of that
  // very name. Number 5 covers a pointer to offset 255 in a message of about 50 bytes, and an
  // address of three bytes instead of four. Number 6 is for 0x8000, or 32768, one more than a
  // signed 16-bit count can hold.
  const Case cases[] = {
      {"shorter than a header", Header(0x1234, kFlagQR, 0, 0, 0, 0).substr(0, 8), 1,
       kMessageTooShort},
      {"fewer records than counted", Header(0x1234, kFlagQR, 1, 2, 0, 0) + question + a, 1,
       kMessageTooShort},
      {"fewer questions than counted", Header(0x1234, kFlagQR, 2, 0, 0, 0) + question, 1,
       kMessageTooShort},
      {"record data cut short",
       Header(0x1234, kFlagQR, 1, 1, 0, 0) + question + a.substr(0, a.size() - 2), 1,
       kMessageTooShort},
      // A record that would be skipped is no exception: its bytes must be there.
      {"a skipped type cut short",
       Header(0x1234, kFlagQR, 1, 1, 0, 0) + question + Aaaa().substr(0, 20), 1, kMessageTooShort},
      {"a class outside 1-4", Answer({{Record(kQuestionName, 1, 255, 60, Address("192.0.2.1"))}}),
       1, "255 is an unsupported RR class."},
      {"compression pointers in a loop",
       Header(0x1234, kFlagQR, 1, 1, 0, 0) + question +
           Record("\xC0\x22", 1, 1, 60, Address("192.0.2.1")),
       1, "Compression pointers form a loop."},
      {"a pointer past the end", Answer({{Record("\xC0\xFF", 1, 1, 60, Address("192.0.2.1"))}}), 5,
       ""},
      {"an address of three bytes", Answer({{Record(kQuestionName, 1, 1, 60, "\xC0\x00\x02")}}), 5,
       ""},
      {"a count past 32767", Header(0x1234, kFlagQR, 1, 0x8000, 0, 0) + question, 6, ""},
  };
  for (const Case& c : cases) {
    // The public decoder refuses the same messages with the same errors.
    const TextRef whole = Message(c.message);
    EXPECT_EQ(test::ErrorOf([&] { DecodeMessage(whole); }), c.number) << c.what;
    // For this decoder just the number is compared, not the description.
    EXPECT_EQ(test::ErrorOf([&] { DecodeSimpleResult(whole); }), c.number) << c.what;
    if (!c.description.empty()) {
      EXPECT_EQ(test::DescriptionOf([&] { DecodeMessage(whole); }), c.description) << c.what;
    }
    // Both modes must raise: records decoded before the fault are not handed back as a partial
    // result.
    for (bool simple : {true, false}) {
      const TextRef message = Message(c.message);
      EXPECT_EQ(test::ErrorOf([&] { DecodeResponse(message, simple); }), c.number) << c.what;
      if (!c.description.empty()) {
        EXPECT_EQ(test::DescriptionOf([&] { DecodeResponse(message, simple); }), c.description)
            << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
