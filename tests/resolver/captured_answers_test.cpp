// Answers captured from a real authoritative server (knotd, see fixtures/dns/capture.py),
// decoded the way the resolver walks a datagram: header, questions, then every record.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/record_text.h"
#include "corvane/resolver/message_decoder.h"
#include "support/bytes.h"

namespace corvane {
namespace {

using test::Hex;

// One expected property of a decoded record data object. The test looks it up by the name in
// `member`, so a single loop can check every record data class.
struct Field {
  const char* member;
  Value value;
};

// `rdlength` is the length on the wire, with names as compressed there: an NS target of `ns1` plus
// a pointer takes 1 + 3 + 2 = 6 bytes.
struct ExpectedRecord {
  std::string name;
  int type;
  int rdlength;
  const char* rdata_class;  // nullptr: no record-data object
  std::vector<Field> fields;
  bool compressed_rdata = false;  // record data holds pointers, so it composes longer
};

// There is no answer count here: it is whatever `records` holds beyond `nscount` and `arcount`.
// For `mx.bin`, two records and an `arcount` of 1 leave one answer. The order of `records` must be
// the order in the message, since the test walks both together.
struct Capture {
  const char* file;
  std::string qname;
  int qtype;
  int nscount;
  int arcount;
  std::vector<ExpectedRecord> records;  // answers, then authority, then additional
};

// These build the expected number from an integer of the field's own width. The largest one used,
// the serial 2024010101, still fits a signed 32-bit integer (at most 2147483647), so it stays
// positive.
Value I16(int v) { return Value(static_cast<std::int16_t>(v)); }
Value I32(int v) { return Value(static_cast<std::int32_t>(v)); }

// `compressed_rdata` keeps its default of false, so the four address bytes must compose back
// exactly.
ExpectedRecord A(std::string name, const char* address) {
  return {std::move(name), 1, 4, "NS_RDATA_A", {{"ADDRESS", address}}};
}

// The fixed 19 fits only targets as long as `mail.corvane.test`: 1 + 4, 1 + 7 and 1 + 4 bytes for
// the labels, and 1 for the root. A target of another length needs its own `rdlength`.
ExpectedRecord SingleName(std::string name, int type, const char* cls, const char* field,
                          const char* target) {
  // The types that knotd serves as opaque data keep their 19-byte uncompressed name.
  return {std::move(name), type, 19, cls, {{field, target}}};
}

// Built once, on the first call, and shared by both tests. The order of the entries matters: the
// first test expects each message identifier to be one above that of the entry before, so a
// capture inserted in the middle shifts all that follow.
const std::vector<Capture>& Captures() {
  static const std::vector<Capture> captures = {
      {"a.bin",
       "www.corvane.test",
       1,
       0,
       0,
       {A("www.corvane.test", "192.0.2.1"), A("www.corvane.test", "192.0.2.2")}},
      {"ns.bin",
       "corvane.test",
       2,
       0,
       1,
       {{"corvane.test", 2, 6, "NS_RDATA_NS", {{"NSDNAME", "ns1.corvane.test"}}, true},
        A("ns1.corvane.test", "192.0.2.53")}},
      {"md.bin",
       "md.corvane.test",
       3,
       0,
       0,
       {SingleName("md.corvane.test", 3, "NS_RDATA_MD", "MADNAME", "mail.corvane.test")}},
      {"mf.bin",
       "mf.corvane.test",
       4,
       0,
       0,
       {SingleName("mf.corvane.test", 4, "NS_RDATA_MF", "MADNAME", "mail.corvane.test")}},
      {"cname.bin",
       "alias.corvane.test",
       5,
       0,
       0,
       {{"alias.corvane.test", 5, 6, "NS_RDATA_CNAME", {{"CNAME", "www.corvane.test"}}, true}}},
      // The A records' owner points into the CNAME's record data, which itself ends in a pointer.
      {"cname_a.bin",
       "alias.corvane.test",
       1,
       0,
       0,
       {{"alias.corvane.test", 5, 6, "NS_RDATA_CNAME", {{"CNAME", "www.corvane.test"}}, true},
        A("www.corvane.test", "192.0.2.1"),
        A("www.corvane.test", "192.0.2.2")}},
      {"soa.bin",
       "corvane.test",
       6,
       0,
       0,
       {{"corvane.test",
         6,
         39,
         "NS_RDATA_SOA",
         {{"MNAME", "ns1.corvane.test"},
          {"RNAME", "hostmaster.corvane.test"},
          {"SERIAL", I32(2024010101)},
          {"REFRESH", I32(7200)},
          {"RETRY", I32(900)},
          {"EXPIRE", I32(1209600)},
          {"MINIMUM", I32(300)}},
         true}}},
      {"mb.bin",
       "mb.corvane.test",
       7,
       0,
       0,
       {SingleName("mb.corvane.test", 7, "NS_RDATA_MB", "MADNAME", "mail.corvane.test")}},
      {"mg.bin",
       "mg.corvane.test",
       8,
       0,
       0,
       {SingleName("mg.corvane.test", 8, "NS_RDATA_MG", "MADNAME", "mail.corvane.test")}},
      {"mr.bin",
       "mr.corvane.test",
       9,
       0,
       0,
       {SingleName("mr.corvane.test", 9, "NS_RDATA_MR", "NEWNAME", "mail.corvane.test")}},
      {"null.bin", "null.corvane.test", 10, 0, 0, {{"null.corvane.test", 10, 4, nullptr, {}}}},
      {"wks.bin", "wks.corvane.test", 11, 0, 0, {{"wks.corvane.test", 11, 16, nullptr, {}}}},
      {"ptr.bin",
       "1.2.0.192.in-addr.arpa",
       12,
       0,
       0,
       {{"1.2.0.192.in-addr.arpa", 12, 18, "NS_RDATA_PTR", {{"PTRDNAME", "www.corvane.test"}}}}},
      {"hinfo.bin",
       "host.corvane.test",
       13,
       0,
       0,
       {{"host.corvane.test", 13, 13, "NS_RDATA_HINFO", {{"CPU", "x86_64"}, {"OS", "Linux"}}}}},
      // RMAILBX is "admin" and a pointer: EMAILBX starts right after those 8 bytes.
      {"minfo.bin",
       "list.corvane.test",
       14,
       0,
       0,
       {{"list.corvane.test",
         14,
         17,
         "NS_RDATA_MINFO",
         {{"RMAILBX", "admin.corvane.test"}, {"EMAILBX", "errors.corvane.test"}},
         true}}},
      {"mx.bin",
       "corvane.test",
       15,
       0,
       1,
       {{"corvane.test",
         15,
         9,
         "NS_RDATA_MX",
         {{"PREFERENCE", I16(10)}, {"EXCHANGE", "mail.corvane.test"}},
         true},
        A("mail.corvane.test", "192.0.2.25")}},
      {"txt.bin", "txt.corvane.test", 16, 0, 0, {{"txt.corvane.test", 16, 12, nullptr, {}}}},
  };
  return captures;
}

// Binary mode keeps the bytes from being translated on platforms that treat text files
// differently. A file that can't be opened is reported and gives an empty string.
std::string ReadFixture(const std::string& file) {
  std::ifstream in(std::string(CORVANE_FIXTURES_DIR) + "/dns/" + file, std::ios::binary);
  // The fatal ASSERT macros can't be used in a function that returns a value, so the caller has to
  // stop on its own if the data is too short.
  EXPECT_TRUE(in) << file;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks each datagram once from front to back. Every entity is first measured to find where the
// next one starts, then decoded by itself, with the whole message as its reference, because
// compression pointers count from the message's first byte.
TEST(CapturedAnswersTest, EveryFieldOfEveryRecordDecodes) {
  namespace mb = modBinaryUtilities;
  int id = 0x4300;  // capture.py numbers its queries in this order
  for (const Capture& c : Captures()) {
    SCOPED_TRACE(c.file);
    // One shared buffer for the whole datagram, as the resolver hands it to every record.
    auto message = std::make_shared<const std::string>(ReadFixture(c.file));
    const std::string& m = *message;
    // Without at least one byte after the 12-byte header there is no question to decode, so the
    // test ends here.
    ASSERT_GT(m.size(), 12u);

    NS_MessageHeader h;
    h.Raw(Value(message));
    // The increment happens once per capture, so `a.bin` must carry 0x4300, `ns.bin` 0x4301, and
    // so on.
    EXPECT_EQ(h.ID(), id++);
    EXPECT_EQ(h.QR(), 1);
    EXPECT_EQ(h.OPCODE(), 0);
    EXPECT_EQ(h.AA(), 1);
    EXPECT_EQ(h.TC(), 0);
    EXPECT_EQ(h.RD(), 0);
    EXPECT_EQ(h.RCODE(), 0);
    EXPECT_EQ(h.QDCOUNT(), 1);
    EXPECT_EQ(h.NSCOUNT(), c.nscount);
    EXPECT_EQ(h.ARCOUNT(), c.arcount);
    // Checks the answer count indirectly: with `nscount` and `arcount` already compared, the sum
    // only matches if the remaining records are the answers.
    EXPECT_EQ(h.ANCOUNT() + h.NSCOUNT() + h.ARCOUNT(), static_cast<int>(c.records.size()));

    std::size_t position = 13;  // 1-based, after the header
    NS_Question q;
    q.Reference(Value(message));
    // The question is given everything up to the end of the message, not just its own bytes, so it
    // also has to decode correctly with records behind it.
    q.Raw(std::string(m.substr(position - 1)));
    EXPECT_EQ(q.QNAME(), c.qname);
    EXPECT_EQ(q.QTYPE(), c.qtype);
    EXPECT_EQ(q.QCLASS(), 1);
    position += static_cast<std::size_t>(mb::MeasureEntity(m.substr(position - 1), "Question"));

    for (const ExpectedRecord& e : c.records) {
      SCOPED_TRACE(e.name + " type " + std::to_string(e.type));
      // Fails when the message ends before the table does: `position` is then `m.size() + 1`, and
      // there are no bytes left for the expected record.
      ASSERT_LE(position, m.size());
      auto length =
          static_cast<std::size_t>(mb::MeasureEntity(m.substr(position - 1), "ResourceRecord"));
      // Cut to the measured length, so that the record ends with its record data. Both the
      // comparison with `Raw` and the slice of `wire_rdata` below depend on that.
      const std::string bytes = m.substr(position - 1, length);
      position += length;

      auto r = std::make_shared<NS_ResourceRecord>();
      r->Reference(Value(message));
      r->Raw(bytes);
      EXPECT_EQ(r->NAME(), e.name);
      EXPECT_EQ(r->R_TYPE(), e.type);
      EXPECT_EQ(r->R_CLASS(), 1);
      EXPECT_EQ(r->TTL(), 3600);
      EXPECT_EQ(r->RDLENGTH(), e.rdlength);
      // Unlike the record data's own `Raw` further down, the record's must return the bytes it was
      // given, with compressed names still compressed.
      EXPECT_EQ(Hex(r->Raw()), Hex(bytes));

      ObjectRef rdata = r->RDATA().ToObject();
      if (e.rdata_class == nullptr) {
        EXPECT_EQ(rdata, nullptr);
        // Skipping the rest is fine for the walk, as `position` has already moved past this
        // record.
        continue;
      }
      ASSERT_NE(rdata, nullptr);
      EXPECT_EQ(rdata->Type().class_name, e.rdata_class);
      for (const Field& f : e.fields) {
        EXPECT_EQ(rdata->Get(f.member), f.value) << f.member;
      }
      // Composing gives the record data back, names uncompressed.
      const std::string wire_rdata = bytes.substr(bytes.size() - e.rdlength);
      const std::string composed = rdata->Get("Raw").ToText();
      // Only the size is compared for compressed data, since the expanded bytes differ from the
      // wire. The MX record has 9 bytes there, 2 for the preference and 7 for the name; with the
      // name in full it would be 2 + 19 = 21.
      if (e.compressed_rdata) {
        EXPECT_GT(composed.size(), wire_rdata.size());
      } else {
        EXPECT_EQ(Hex(composed), Hex(wire_rdata));
      }
      // The record data was given the same message buffer, not a copy of it.
      if (rdata->Type().Find("Reference", MemberKind::PropertyGet) != nullptr) {
        EXPECT_EQ(rdata->Get("Reference").ToTextRef().get(), message.get());
      }
    }
    // `position` is 1-based, so after the last byte of a 66-byte message it is 67. A smaller value
    // means that the message holds more than the table lists.
    EXPECT_EQ(position, m.size() + 1) << "bytes left over";
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// With every type decoded, each section of every capture holds as many records as its count
// says, and each record whose type has a row reads in its text form, not the generic one.
TEST(CapturedAnswersTest, WithEveryTypeEachSectionHoldsWhatItsCountSays) {
  for (const Capture& c : Captures()) {
    SCOPED_TRACE(c.file);
    const auto message = std::make_shared<const std::string>(ReadFixture(c.file));
    // The expected counts come from the message's own header, not from the table, so this test
    // uses only the file names of the captures.
    NS_MessageHeader h;
    h.Raw(Value(message));
    const DecodedMessage every = DecodeMessage(message, DecodeOptions{.all_types = true});
    EXPECT_EQ(every.answer.size(), static_cast<std::size_t>(h.ANCOUNT()));
    EXPECT_EQ(every.authority.size(), static_cast<std::size_t>(h.NSCOUNT()));
    EXPECT_EQ(every.additional.size(), static_cast<std::size_t>(h.ARCOUNT()));
    // The list holds pointers, so the sections are not copied.
    for (const auto* section : {&every.answer, &every.authority, &every.additional}) {
      for (const std::shared_ptr<NS_ResourceRecord>& r : *section) {
        // This includes the NULL, WKS and TXT records, for which the first test expects no object:
        // here `all_types` is set.
        EXPECT_TRUE(r->RDATA().ToObject()) << r->NAME();
        // Types without a row are left out of the text check, as the generic form is allowed for
        // them.
        if (rdata::LayoutOf(static_cast<std::uint16_t>(r->R_TYPE())) != nullptr) {
          // The generic form starts with a backslash, a hash sign and a space; the doubled
          // backslash is only C++ escaping.
          EXPECT_FALSE(RecordDataText(*r).starts_with("\\# ")) << r->NAME();
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane
