// The resolver against a real authoritative server: Knot DNS with the zones of
// tests/fixtures/knot/, on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvane/automation/collection.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/dns_responder.h"
#include "fixtures/knot_suite.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Sends NSLookup queries to a live Knot server and compares the results with literals that mirror
// its zones, so a change to a zone record needs the same change here. The tests take their
// resolver from Resolver(), which aims it at the server_ the suite provides. Simple mode is
// checked as one text, object mode as a Collection of records that ExpectRecords walks against an
// ObjectCase. The truncation test also talks to the server without the resolver, to establish what
// really arrives.
class KnotIntegrationTest : public test::KnotSuite {
 protected:
  // The caller owns the resolver, so settings changed in one test do not reach another. The port
  // is read from server_ at the time of the call, so the server must be running by then. The flag
  // decides whether Result() holds text or a Collection.
  static std::unique_ptr<NSLookup> Resolver(bool simple) {
    auto ns = std::make_unique<NSLookup>();
    ns->Server(test::KnotServer::kAddress);
    ns->ServerPort(server_->Port());
    ns->SimpleResults(simple);
    return ns;
  }
};

TEST_F(KnotIntegrationTest, SimpleModeForwardAndReverse) {
  struct Case {
    const char* criteria;
    const char* expected;
  };
  // Several addresses or names are joined by commas, and the comparison includes their order. An
  // address as criteria is looked up in reverse. Query returns true for a missing name too, so
  // only the text tells the outcomes apart.
  const Case cases[] = {
      {"www.corvane.test", "192.0.2.1"},
      {"multi.corvane.test", "192.0.2.10,192.0.2.11,192.0.2.12"},
      {"alias.corvane.test", "192.0.2.1"},  // through two CNAME records
      {"mail.corvane.test", "192.0.2.25"},
      {"WWW.Corvane.Test", "192.0.2.1"},
      {"missing.corvane.test", "Non-existent domain"},  // NXDOMAIN
      {"txt.corvane.test", "Non-existent domain"},      // the name exists, without an address
      {"192.0.2.1", "www.corvane.test"},
      {"192.0.2.10", "multi.corvane.test,multi-alt.corvane.test"},
      {"192.0.2.99", "Non-existent domain"},
  };
  // One resolver serves all the cases, so a name without an address, asked right after an answered
  // one, also shows that the earlier result is replaced.
  std::unique_ptr<NSLookup> ns = Resolver(true);
  for (const Case& c : cases) {
    ASSERT_TRUE(ns->Query(c.criteria)) << c.criteria;
    EXPECT_EQ(ns->Result().ToText(), c.expected) << c.criteria;
  }
}

TEST_F(KnotIntegrationTest, TruncatedAnswerYieldsWhatItsCountsHold) {
  // Knot does not fit 60 addresses into 512 bytes: it sets TC and sends no record at all.
  const std::string query = test::dns::Header(4242, test::dns::kFlagRD, 1, 0, 0, 0) +
                            test::dns::Question("big.corvane.test", 1);
  // This exchange goes around the resolver to prove that the reply is truncated. Without it, the
  // empty results below could just as well come from a name missing in the zone. At 16 bytes for
  // each address with a compressed name, 60 of them take 960 bytes, well past 512.
  const std::optional<std::string> raw = server_->Exchange(query, 2000ms);
  ASSERT_TRUE(raw);
  NS_MessageHeader header;
  header.Raw(*raw);
  EXPECT_EQ(header.TC(), 1);
  EXPECT_EQ(header.ANCOUNT(), 0);

  std::unique_ptr<NSLookup> ns = Resolver(true);
  ASSERT_TRUE(ns->Query("big.corvane.test"));
  // The name exists, yet with no record in the answer simple mode gives the same text as for a
  // name error.
  EXPECT_EQ(ns->Result().ToText(), "Non-existent domain");
  ns->SimpleResults(false);
  ASSERT_TRUE(ns->Query("big.corvane.test"));
  // Object mode still yields a Collection here, with no items in it.
  EXPECT_EQ(std::dynamic_pointer_cast<Collection>(ns->Result().ToObject())->Count(), 0);
}

// One record of an object-mode result, field by field. Record-data fields are compared as text.
struct ExpectedRecord {
  std::string name;
  std::int16_t type;
  std::int32_t ttl;
  // With -1 the length must only be above zero. An exact length suits data without names: PDP-11
  // and UNIX, each after a length byte, make 7 + 5 = 12.
  std::int16_t rdlength;    // -1 where Knot may compress the names inside
  std::string rdata_class;  // empty: no record-data object
  // Only the fields listed are compared, so a case may leave some out, as the name error case does
  // with its SOA.
  std::vector<std::pair<std::string, std::string>> fields{};
};

struct ObjectCase {
  const char* criteria;
  std::int16_t query_type;
  std::vector<ExpectedRecord> records;
};

// A failed ASSERT leaves only this helper, so the caller's loop goes on to the next case.
void ExpectRecords(const Value& result, const ObjectCase& c) {
  // The type is part of the trace because several cases ask for the same name.
  SCOPED_TRACE(std::string(c.criteria) + " type " + std::to_string(c.query_type));
  auto records = std::dynamic_pointer_cast<Collection>(result.ToObject());
  ASSERT_NE(records, nullptr);
  // Checked before the loop, so that each wanted record has an item at its position.
  ASSERT_EQ(records->Count(), static_cast<std::int32_t>(c.records.size()));
  std::int32_t position = 0;
  for (const ExpectedRecord& want : c.records) {
    // Collection items count from 1, hence the increment before use.
    auto record =
        std::dynamic_pointer_cast<NS_ResourceRecord>(records->Item(++position).ToObject());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->NAME(), want.name);
    EXPECT_EQ(record->R_TYPE(), want.type);
    EXPECT_EQ(record->R_CLASS(), 1);
    EXPECT_EQ(record->TTL(), want.ttl);
    if (want.rdlength >= 0) {
      EXPECT_EQ(record->RDLENGTH(), want.rdlength);
    } else {
      EXPECT_GT(record->RDLENGTH(), 0);
    }
    const ObjectRef data = record->RDATA().ToObject();
    // Types such as NULL, WKS and TXT keep their record but carry no data object in this mode, so
    // there are no fields to compare.
    if (want.rdata_class.empty()) {
      EXPECT_EQ(data, nullptr) << want.name;
      continue;
    }
    ASSERT_NE(data, nullptr) << want.name;
    EXPECT_EQ(data->Type().class_name, want.rdata_class);
    for (const auto& [field, value] : want.fields) {
      EXPECT_EQ(data->Get(field).ToText(), value) << want.rdata_class << "." << field;
    }
  }
}

TEST_F(KnotIntegrationTest, ObjectModeDecodesEveryType) {
  // Records are listed in message order: answer, authority, additional. In the name error case the
  // SOA has a TTL of 300 instead of 3600, the lesser of its own TTL and its MINIMUM.
  const std::string zone = "corvane.test";
  const std::string mail = "mail.corvane.test";
  const std::vector<ObjectCase> cases = {
      {"www.corvane.test",
       1,
       {{"www.corvane.test", 1, 3600, 4, "NS_RDATA_A", {{"ADDRESS", "192.0.2.1"}}}}},
      {"corvane.test",
       2,
       {{zone, 2, 3600, -1, "NS_RDATA_NS", {{"NSDNAME", "ns1.corvane.test"}}},
        {zone, 2, 3600, -1, "NS_RDATA_NS", {{"NSDNAME", "ns2.corvane.test"}}},
        // The addresses of the name servers come along in the additional section.
        {"ns1.corvane.test", 1, 3600, 4, "NS_RDATA_A", {{"ADDRESS", "192.0.2.53"}}},
        {"ns2.corvane.test", 1, 3600, 4, "NS_RDATA_A", {{"ADDRESS", "192.0.2.54"}}}}},
      {"md.corvane.test",
       3,
       {{"md.corvane.test", 3, 3600, -1, "NS_RDATA_MD", {{"MADNAME", "md-agent.corvane.test"}}}}},
      {"mf.corvane.test",
       4,
       {{"mf.corvane.test", 4, 3600, -1, "NS_RDATA_MF", {{"MADNAME", "mf-agent.corvane.test"}}}}},
      {"alias.corvane.test",
       5,
       {{"alias.corvane.test", 5, 3600, -1, "NS_RDATA_CNAME", {{"CNAME", "step.corvane.test"}}}}},
      {"corvane.test",
       6,
       {{zone,
         6,
         3600,
         -1,
         "NS_RDATA_SOA",
         {{"MNAME", "ns1.corvane.test"},
          {"RNAME", "hostmaster.corvane.test"},
          {"SERIAL", "2024052001"},
          {"REFRESH", "7200"},
          {"RETRY", "900"},
          {"EXPIRE", "1209600"},
          {"MINIMUM", "300"}}}}},
      {"mb.corvane.test",
       7,
       {{"mb.corvane.test", 7, 3600, -1, "NS_RDATA_MB", {{"MADNAME", "mailbox.corvane.test"}}}}},
      {"mg.corvane.test",
       8,
       {{"mg.corvane.test", 8, 3600, -1, "NS_RDATA_MG", {{"MADNAME", "member.corvane.test"}}}}},
      {"mr.corvane.test",
       9,
       {{"mr.corvane.test", 9, 3600, -1, "NS_RDATA_MR", {{"NEWNAME", "renamed.corvane.test"}}}}},
      {"null.corvane.test", 10, {{"null.corvane.test", 10, 3600, 4, ""}}},
      {"wks.corvane.test", 11, {{"wks.corvane.test", 11, 3600, 16, ""}}},
      {"ptr.corvane.test",
       12,
       {{"ptr.corvane.test", 12, 3600, -1, "NS_RDATA_PTR", {{"PTRDNAME", "www.corvane.test"}}}}},
      {"1.2.0.192.in-addr.arpa",
       12,
       {{"1.2.0.192.in-addr.arpa",
         12,
         3600,
         -1,
         "NS_RDATA_PTR",
         {{"PTRDNAME", "www.corvane.test"}}}}},
      {"hinfo.corvane.test",
       13,
       {{"hinfo.corvane.test",
         13,
         3600,
         12,
         "NS_RDATA_HINFO",
         {{"CPU", "PDP-11"}, {"OS", "UNIX"}}}}},
      {"minfo.corvane.test",
       14,
       {{"minfo.corvane.test",
         14,
         3600,
         -1,
         "NS_RDATA_MINFO",
         {{"RMAILBX", "list-owner.corvane.test"}, {"EMAILBX", "list-errors.corvane.test"}}}}},
      // The additional section holds the exchanger's A and AAAA records; the AAAA is stepped over.
      {"corvane.test",
       15,
       {{zone, 15, 3600, -1, "NS_RDATA_MX", {{"PREFERENCE", "10"}, {"EXCHANGE", mail}}},
        {mail, 1, 3600, 4, "NS_RDATA_A", {{"ADDRESS", "192.0.2.25"}}}}},
      {"txt.corvane.test", 16, {{"txt.corvane.test", 16, 3600, 12, ""}}},
      // A name error: the zone's SOA in the authority section, with the negative-caching TTL.
      {"missing.corvane.test",
       1,
       {{zone, 6, 300, -1, "NS_RDATA_SOA", {{"MNAME", "ns1.corvane.test"}, {"MINIMUM", "300"}}}}},
  };
  std::unique_ptr<NSLookup> ns = Resolver(false);
  for (const ObjectCase& c : cases) {
    // The type stays set on the shared resolver, so each case sets its own before asking.
    ns->QueryType(c.query_type);
    ASSERT_TRUE(ns->Query(c.criteria)) << c.criteria;
    ExpectRecords(ns->Result(), c);
  }
}

TEST_F(KnotIntegrationTest, ManyQueriesFromOneResolver) {
  // One endpoint, one local port, consecutive identifiers: every answer matches its own query.
  std::unique_ptr<NSLookup> ns = Resolver(true);
  // Neighbouring queries have different answers, so a reply matched to the wrong query would show
  // in the text.
  const char* names[] = {"www.corvane.test", "mail.corvane.test", "192.0.2.25",
                         "multi.corvane.test"};
  // Paired with names by index, so both arrays must keep the same order and length.
  const char* expected[] = {"192.0.2.1", "192.0.2.25", "mail.corvane.test",
                            "192.0.2.10,192.0.2.11,192.0.2.12"};
  for (int round = 0; round < 50; ++round) {
    // Cycles through the four pairs: round 49 gives 49 % 4 = 1, the mail address.
    const int i = round % 4;
    ASSERT_TRUE(ns->Query(names[i]));
    ASSERT_EQ(ns->Result().ToText(), expected[i]) << round;
  }
}

}  // namespace
}  // namespace corvane
