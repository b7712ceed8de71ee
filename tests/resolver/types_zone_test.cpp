// The signed zone of many record types on the Knot fixture, as dig sees it: every record served,
// each with its signature, and the 60-address name too large for a datagram without EDNS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/codec/record_layout.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/resolver/message_decoder.h"
#include "fixtures/dig.h"
#include "fixtures/knot_server.h"

namespace corvane {
namespace {

// One line of dig's answer: owner, TTL, class, type and the data in its presentation form.
struct Line {
  std::string owner, type, data;
};

std::vector<Line> Lines(const std::string& output) {
  std::vector<Line> lines;
  std::istringstream in(output);
  for (std::string text; std::getline(in, text);) {
    if (text.empty() || text[0] == ';') continue;
    std::istringstream words(text);
    Line line;
    std::string ttl, klass, word;
    words >> line.owner >> ttl >> klass >> line.type;
    while (words >> word) line.data += (line.data.empty() ? "" : " ") + word;
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> DataOf(const std::vector<Line>& lines, const std::string& type) {
  std::vector<std::string> data;
  for (const Line& l : lines) {
    if (l.type == type) data.push_back(l.data);
  }
  return data;
}

// Whether an RRSIG in the lines covers `type`, made with ECDSA P-256 (algorithm 13).
bool Signed(const std::vector<Line>& lines, const std::string& type) {
  for (const std::string& sig : DataOf(lines, "RRSIG")) {
    if (sig.starts_with(type + " 13 ")) return true;
  }
  return false;
}

const std::string kZone = "types.corvane.test.";

// A query for `name` and `type` without recursion, with EDNS (a 1232-byte buffer, as dig's) and
// the DO bit, so signatures come along.
std::string SignedQuery(const std::string& name, std::uint16_t type) {
  std::string q("\x12\x34\x00\x00\x00\x01\x00\x00\x00\x00\x00\x01", 12);
  std::istringstream labels(name);
  for (std::string label; std::getline(labels, label, '.');) {
    if (label.empty()) continue;
    q += static_cast<char>(label.size());
    q += label;
  }
  q += '\0';
  q += static_cast<char>(type >> 8);
  q += static_cast<char>(type & 0xFF);
  q += std::string("\x00\x01", 2);
  q += std::string("\x00\x00\x29\x04\xd0\x00\x00\x80\x00\x00\x00", 11);
  return q;
}

std::string TypeText(std::int16_t type) {
  const auto number = static_cast<std::uint16_t>(type);
  const std::string_view mnemonic = rdata::TypeMnemonic(number);
  return mnemonic.empty() ? "TYPE" + std::to_string(number) : std::string(mnemonic);
}

class TypesZoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test::KnotServer::Executable() && test::DigInstalled()) {
      server_ = std::make_unique<test::KnotServer>();
    }
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (server_) return;
    if (std::getenv("CI") != nullptr)
      FAIL() << "knotd or dig is missing; scripts/setup installs them";
    GTEST_SKIP()
        << "knotd or dig is not installed (scripts/setup installs knot and bind9-dnsutils)";
  }

  // dig's answer (and authority) lines for a question about `name` in the zone ("" for the
  // apex), asked without recursion, its text form unsplit; an empty list when dig failed.
  static std::vector<Line> Ask(const std::string& name, const std::string& type,
                               std::vector<std::string> options) {
    options.insert(options.end(), {"+norec", "+nosplit", "+noall", "+answer", "+authority",
                                   name.empty() ? kZone : name + "." + kZone, type});
    const std::optional<std::string> output =
        test::RunDig(test::KnotServer::kAddress, server_->Port(), options);
    EXPECT_TRUE(output.has_value()) << name << " " << type;
    return output ? Lines(*output) : std::vector<Line>{};
  }

  static std::unique_ptr<test::KnotServer> server_;
};

std::unique_ptr<test::KnotServer> TypesZoneTest::server_;

TEST_F(TypesZoneTest, EveryRecordIsServedWithItsSignature) {
  struct Case {
    const char* name;
    const char* type;
    const char* data;
  };
  const Case cases[] = {
      {"aaaa", "AAAA", "2001:db8::1"},
      {"_sip._tcp", "SRV", "10 60 5060 sip.types.corvane.test."},
      {"naptr", "NAPTR", R"(100 10 "S" "SIP+D2T" "" _sip._tcp.types.corvane.test.)"},
      {"child", "DS",
       "12345 13 2 2F0D7A1A1B4AD6A0B5C13C73E5B1D2B7BA1E8F7B4A6EF4D28C0E0C3D2A1B9F8E"},
      {"sshfp", "SSHFP", "4 2 8A0D9C5F0F9A6F3E5EF2D4B7A1C3E9D0B6F4A2C8E1D7B3F5A9C0E2D4B6F8A1C3"},
      {"_443._tcp.www", "TLSA",
       "3 1 1 0C72AC70B745AC19998811B131D662C9AC69DBDBE7CB23E5B514B56664C5D3D6"},
      {"svcb", "SVCB", R"(1 svc.types.corvane.test. alpn="h2" port=8443)"},
      {"https", "HTTPS", R"(1 . alpn="h3,h2" ipv4hint=192.0.2.80)"},
      {"caa", "CAA", R"(0 issue "ca.example.net")"},
      {"txt", "TXT", R"("first string" "say \"hello\"" "caf\195\169 \255")"},
      {"wks", "WKS", "192.0.2.25 6 25 80"},
      {"null", "NULL", R"(\# 4 C0FFEE00)"},
      {"unknown", "TYPE65280", R"(\# 5 0102030405)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Line> lines = Ask(c.name, c.type, {"+tcp", "+dnssec"});
    EXPECT_EQ(DataOf(lines, c.type), std::vector<std::string>{c.data});
    EXPECT_TRUE(Signed(lines, c.type));
  }
}

// The decoder with every type on, over the very answers dig is shown: each record of the answer
// and authority sections reads as dig prints it, owner, type and data.
TEST_F(TypesZoneTest, EveryRecordDecodesToDigsText) {
  const struct {
    const char* name;
    const char* type;
    std::uint16_t number;
  } questions[] = {
      {"", "SOA", 6},
      {"", "NS", 2},
      {"", "DNSKEY", 48},
      {"", "CDS", 59},
      {"", "CDNSKEY", 60},
      {"", "NSEC3PARAM", 51},
      {"aaaa", "AAAA", 28},
      {"_sip._tcp", "SRV", 33},
      {"naptr", "NAPTR", 35},
      {"child", "DS", 43},
      {"child", "NS", 2},
      {"sshfp", "SSHFP", 44},
      {"_443._tcp.www", "TLSA", 52},
      {"svcb", "SVCB", 64},
      {"https", "HTTPS", 65},
      {"caa", "CAA", 257},
      {"txt", "TXT", 16},
      {"wks", "WKS", 11},
      {"null", "NULL", 10},
      {"unknown", "TYPE65280", 65280},
      {"nothere", "A", 1},
      // Every other type dig knows; a name under the DNAME is answered with a CNAME made for it.
      {"rp", "RP", 17},
      {"afsdb", "AFSDB", 18},
      {"x25", "X25", 19},
      {"isdn", "ISDN", 20},
      {"isdn1", "ISDN", 20},
      {"rt", "RT", 21},
      {"nsap", "NSAP", 22},
      {"nsap-ptr", "NSAP-PTR", 23},
      {"sig", "SIG", 24},
      {"key", "KEY", 25},
      {"px", "PX", 26},
      {"gpos", "GPOS", 27},
      {"loc", "LOC", 29},
      {"loc2", "LOC", 29},
      {"nxt", "NXT", 30},
      {"eid", "EID", 31},
      {"nimloc", "NIMLOC", 32},
      {"atma", "ATMA", 34},
      {"atma2", "ATMA", 34},
      {"kx", "KX", 36},
      {"cert", "CERT", 37},
      {"cert2", "CERT", 37},
      {"a6", "A6", 38},
      {"a6b", "A6", 38},
      {"dname", "DNAME", 39},
      {"sink", "SINK", 40},
      {"apl", "APL", 42},
      {"dhcid", "DHCID", 49},
      {"ipseckey", "IPSECKEY", 45},
      {"ipseckey0", "IPSECKEY", 45},
      {"ipseckey2", "IPSECKEY", 45},
      {"ipseckey3", "IPSECKEY", 45},
      {"smimea", "SMIMEA", 53},
      {"hip", "HIP", 55},
      {"ninfo", "NINFO", 56},
      {"rkey", "RKEY", 57},
      {"talink", "TALINK", 58},
      {"openpgpkey", "OPENPGPKEY", 61},
      {"csync", "CSYNC", 62},
      {"zonemd", "ZONEMD", 63},
      {"spf", "SPF", 99},
      {"uinfo", "UINFO", 100},
      {"uid", "UID", 101},
      {"gid", "GID", 102},
      {"unspec", "UNSPEC", 103},
      {"nid", "NID", 104},
      {"l32", "L32", 105},
      {"l64", "L64", 106},
      {"lp", "LP", 107},
      {"eui48", "EUI48", 108},
      {"eui64", "EUI64", 109},
      {"uri", "URI", 256},
      {"avc", "AVC", 258},
      {"doa", "DOA", 259},
      {"doa2", "DOA", 259},
      {"amtrelay", "AMTRELAY", 260},
      {"amtrelay0", "AMTRELAY", 260},
      {"amtrelay2", "AMTRELAY", 260},
      {"amtrelay3", "AMTRELAY", 260},
      {"resinfo", "RESINFO", 261},
      {"wallet", "WALLET", 262},
      {"ta", "TA", 32768},
      {"dlv", "DLV", 32769},
      {"dsync", "DSYNC", 66},
      {"hhit", "HHIT", 67},
      {"brid", "BRID", 68},
      {"x.dname", "A", 1},
      {"alpn", "SVCB", 64},
  };
  for (const auto& q : questions) {
    SCOPED_TRACE(std::string(q.name) + " " + q.type);
    const std::string name = std::string(q.name).empty() ? kZone : q.name + ("." + kZone);
    const std::vector<Line> dig = Ask(q.name, q.type, {"+dnssec", "+nocookie"});
    ASSERT_FALSE(dig.empty());
    const std::optional<std::string> answer =
        server_->Exchange(SignedQuery(name, q.number), std::chrono::seconds(2));
    ASSERT_TRUE(answer.has_value());
    const DecodedMessage decoded = DecodeMessage(*answer, DecodeOptions{.all_types = true});
    std::vector<Line> ours;
    for (const auto* section : {&decoded.answer, &decoded.authority}) {
      for (const auto& r : *section) {
        ours.push_back({r->NAME() + ".", TypeText(r->R_TYPE()), RecordDataText(*r)});
      }
    }
    ASSERT_EQ(ours.size(), dig.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].owner, dig[i].owner);
      EXPECT_EQ(ours[i].type, dig[i].type);
      EXPECT_EQ(ours[i].data, dig[i].data);
    }
    // The OPT record comes back too, in the additional section, with its own class.
    ASSERT_FALSE(decoded.additional.empty());
    EXPECT_EQ(decoded.additional.back()->R_TYPE(), 41);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<NS_RDATA_OPT>(decoded.additional.back()->RDATA().ToObject()));
  }
}

TEST_F(TypesZoneTest, TheZoneCarriesItsOwnKeysAndDenials) {
  const auto at_apex = [](const char* type) { return Ask("", type, {"+tcp", "+dnssec"}); };
  const std::vector<Line> keys = at_apex("DNSKEY");
  std::string ksk;
  bool zsk = false;
  for (const std::string& key : DataOf(keys, "DNSKEY")) {
    if (key.starts_with("257 3 13 ")) ksk = key;
    if (key.starts_with("256 3 13 ")) zsk = true;
  }
  EXPECT_FALSE(ksk.empty());
  EXPECT_TRUE(zsk);
  EXPECT_TRUE(Signed(keys, "DNSKEY"));
  // The key published for the parent is the zone's own signing key.
  const std::vector<Line> cdnskey = at_apex("CDNSKEY");
  EXPECT_EQ(DataOf(cdnskey, "CDNSKEY"), std::vector<std::string>{ksk});
  EXPECT_TRUE(Signed(cdnskey, "CDNSKEY"));
  const std::vector<Line> cds = at_apex("CDS");
  ASSERT_EQ(DataOf(cds, "CDS").size(), 1u);
  EXPECT_TRUE(DataOf(cds, "CDS").front().find(" 13 2 ") != std::string::npos);
  EXPECT_TRUE(Signed(cds, "CDS"));
  const std::vector<Line> param = at_apex("NSEC3PARAM");
  EXPECT_EQ(DataOf(param, "NSEC3PARAM"), std::vector<std::string>{"1 0 0 -"});
  EXPECT_TRUE(Signed(param, "NSEC3PARAM"));

  // A name that does not exist is denied by NSEC3 records, signed.
  const std::vector<Line> denial = Ask("nothere", "A", {"+tcp", "+dnssec"});
  EXPECT_FALSE(DataOf(denial, "NSEC3").empty());
  EXPECT_TRUE(Signed(denial, "NSEC3"));
  EXPECT_TRUE(Signed(denial, "SOA"));
}

TEST_F(TypesZoneTest, SixtyAddressesAreTruncatedOverUdpAndWholeOverTcp) {
  // +ignore keeps dig from asking again over TCP, so the truncated answer is what it shows.
  const std::optional<std::string> udp =
      test::RunDig(test::KnotServer::kAddress, server_->Port(),
                   {"+norec", "+noedns", "+ignore", "+nocookie", "big.types.corvane.test.", "A"});
  ASSERT_TRUE(udp.has_value());
  EXPECT_NE(udp->find(";; flags: qr aa tc;"), std::string::npos) << *udp;
  EXPECT_NE(udp->find("ANSWER: 0,"), std::string::npos) << *udp;

  const std::vector<Line> tcp = Ask("big", "A", {"+tcp", "+noedns"});
  std::vector<std::string> expected;
  for (int i = 1; i <= 60; ++i) expected.push_back("198.51.100." + std::to_string(i));
  EXPECT_EQ(DataOf(tcp, "A"), expected);
}

}  // namespace
}  // namespace corvane
