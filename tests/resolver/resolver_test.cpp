// corvane::Resolver, the modern face: its outcomes against scripted loopback servers, the wire's
// true values in its records, TCP fallback and threads against Knot, and the servers it takes
// from a resolver configuration of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "corvane/automation/event_pump.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/resolver.h"
#include "fixtures/dns_responder.h"
#include "fixtures/knot_suite.h"

namespace corvane {
namespace {

namespace dns = test::dns;
using test::DnsResponder;
using test::ScriptedReply;

// Numeric type and class codes as they stand in a DNS message, so a script can build records with
// them and a test can ask for them by the same value.
constexpr std::uint16_t kTypeA = 1, kTypeSOA = 6, kTypeMX = 15, kClassIN = 1;

// The first question's name of a query, as dotted text (the scripts' names hold no dots inside
// labels).
std::string QueryName(std::string_view query) {
  // The walk starts behind the fixed 12-byte header and goes from length byte to length byte until
  // the zero that ends the name. For a question of ok.test it reads length 2 at 12, length 4 at 15
  // and the zero at 20. A dot goes in before each label but the first, which gives "ok.test".
  std::string name;
  for (std::size_t at = 12; at < query.size() && query[at] != 0;) {
    const auto length = static_cast<unsigned char>(query[at]);
    if (!name.empty()) name += '.';
    name += query.substr(at + 1, length);
    at += 1 + length;
  }
  return name;
}

// Answers by the name asked: ok (an A record), nodata, nxdomain, servfail, refused; silent
// ignores every query.
std::vector<ScriptedReply> Outcomes(std::string_view query) {
  // The name asked is the whole script: a test picks its outcome by the name it resolves, so the
  // server keeps no state between queries.
  const std::string name = QueryName(query);
  dns::Sections s;
  if (name == "ok.test") {
    s.answer = {dns::ARecord(dns::kQuestionName, "192.0.2.1")};
  } else if (name == "nxdomain.test") {
    s.rcode = dns::kRcodeNameError;
  } else if (name == "servfail.test") {
    s.rcode = 2;
  } else if (name == "refused.test") {
    s.rcode = 5;
  } else if (name == "silent.test") {
    // No reply at all, unlike an empty answer: the resolver is left to run into its timeout.
    return {};
  }
  // nodata.test has no branch above. It arrives here with the sections untouched, as does a name
  // the script does not know, and so gets a successful reply without records.
  return {{dns::AnswerTo(query, s)}};
}

// Settings for one scripted server. A single try of 200 ms keeps the cases that must time out
// short.
ResolverSettings Quick(std::uint16_t port) {
  ResolverSettings settings;
  settings.servers = {{DnsResponder::kAddress, port}};
  settings.timeout_ms = 200;
  settings.tries = 1;
  // The scripted answers copy the query after its header, which an OPT record would follow.
  settings.edns_size = 0;
  return settings;
}

TEST(ResolverTest, EachOutcomeIsAnAnswerOrItsOwnException) {
  // The table pairs each scripted name with the exception class, error code and rcode it must
  // give. A silent server sends no rcode, hence -1, while nodata.test has rcode 0 because its
  // reply was a success that merely held no record.
  DnsResponder server(Outcomes);
  Resolver resolver(Quick(server.Port()));
  enum Expect { kAnswer, kNxDomain, kNoAnswer, kNoNameservers, kTimeout };
  const struct {
    const char* name;
    Expect expect;
    int rcode;
    // Null for the case that must succeed, which has no error to compare with.
    const ErrorCode* error;
  } cases[] = {
      {"ok.test", kAnswer, 0, nullptr},
      {"nodata.test", kNoAnswer, 0, &errors::kNoAnswer},
      {"nxdomain.test", kNxDomain, 3, &errors::kNoSuchDomain},
      {"servfail.test", kNoNameservers, 2, &errors::kNoNameservers},
      {"refused.test", kNoNameservers, 5, &errors::kNoNameservers},
      {"silent.test", kTimeout, -1, &errors::kResolveTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const Answer answer = resolver.Resolve(c.name, kTypeA, kClassIN);
      // Reaching this line means nothing was thrown, so a case that expects an exception fails
      // here.
      ASSERT_EQ(c.expect, kAnswer);
      EXPECT_EQ(answer.status, "NOERROR");
      ASSERT_EQ(answer.Matching().size(), 1U);
      EXPECT_EQ(answer.Matching()[0]->Field("ADDRESS")->text, "192.0.2.1");
      EXPECT_EQ(answer.server, DnsResponder::kAddress);
      EXPECT_EQ(answer.port, server.Port());
    } catch (const ResolveError& e) {
      // This has to be an ASSERT: it leaves the test before the null error pointer of ok.test
      // would be dereferenced below.
      ASSERT_NE(c.expect, kAnswer) << e.what();
      EXPECT_EQ(e.rcode(), c.rcode);
      EXPECT_TRUE(e == *c.error) << e.description();
      // The description must name the question in full, for example "nxdomain.test IN A".
      EXPECT_NE(e.description().find(std::string(c.name) + " IN A"), std::string::npos);
      // The handler catches the common base, so the casts check which derived class was really
      // thrown.
      const bool right_class =
          (c.expect == kNxDomain && dynamic_cast<const NxDomain*>(&e) != nullptr) ||
          (c.expect == kNoAnswer && dynamic_cast<const NoAnswer*>(&e) != nullptr) ||
          (c.expect == kNoNameservers && dynamic_cast<const NoNameservers*>(&e) != nullptr) ||
          (c.expect == kTimeout && dynamic_cast<const ResolveTimeout*>(&e) != nullptr);
      EXPECT_TRUE(right_class) << e.what();
    }
  }
}

TEST(ResolverTest, NoDataIsAnEmptyAnswerWhenAskedNotToRaise) {
  DnsResponder server(Outcomes);
  // The server sends the same reply that raises NoAnswer in the test above; only this setting
  // turns it into a returned answer.
  ResolverSettings settings = Quick(server.Port());
  settings.raise_on_no_answer = false;
  Resolver resolver(settings);
  const Answer answer = resolver.Resolve("nodata.test", kTypeA, kClassIN);
  EXPECT_EQ(answer.status, "NOERROR");
  EXPECT_TRUE(answer.Matching().empty());
}

TEST(ResolverTest, AFailingServerPassesTheQuestionToTheNext) {
  // The servers are listed as failing, silent, good. The first is given up for its rcode 2, the
  // second for its silence, and the third answers.
  DnsResponder failing([](std::string_view query) -> std::vector<ScriptedReply> {
    dns::Sections s;
    s.rcode = 2;
    return {{dns::AnswerTo(query, s)}};
  });
  DnsResponder silent([](std::string_view) { return std::vector<ScriptedReply>{}; });
  DnsResponder good(Outcomes);
  ResolverSettings settings = Quick(failing.Port());
  settings.servers.push_back({DnsResponder::kAddress, silent.Port()});
  settings.servers.push_back({DnsResponder::kAddress, good.Port()});
  Resolver resolver(settings);
  const Answer answer = resolver.Resolve("ok.test", kTypeA, kClassIN);
  // All three servers share one address, so the port is what tells which of them answered.
  EXPECT_EQ(answer.port, good.Port());
  EXPECT_EQ(failing.Queries().size(), 1U);
  EXPECT_EQ(silent.Queries().size(), 1U);
}

TEST(ResolverTest, RecordsCarryTheWiresTrueValuesAndEscapedNames) {
  // An owner whose first label holds a dot, the largest TTL, an MX preference and a SOA serial
  // past the signed range, and a type without a mnemonic.
  const std::string owner = std::string("\x08host.one\x04") + "test" + std::string(1, '\0');
  // SOA data in wire order: primary server, mailbox name, serial, refresh, retry, expire, minimum.
  // The serial 4000000000 and the expire 4294967295 would turn negative in a signed 32-bit field.
  const std::string soa = dns::Name("ns.test") + owner + dns::Word32(4000000000U) +
                          dns::Word32(7200) + dns::Word32(900) + dns::Word32(4294967295U) +
                          dns::Word32(300);
  // The script reads owner and soa by reference at each query, so both are declared before the
  // server and outlive it.
  DnsResponder server([&](std::string_view query) -> std::vector<ScriptedReply> {
    dns::Sections s;
    s.answer = {dns::Record(dns::kQuestionName, kTypeMX, kClassIN, 4294967295U,
                            dns::Word16(40000) + owner)};
    s.authority = {dns::Record(owner, kTypeSOA, kClassIN, 60, soa)};
    s.additional = {dns::Record(dns::kQuestionName, 65535, 4096, 0, "\x01\x02")};
    return {{dns::AnswerTo(query, s)}};
  });
  Resolver resolver(Quick(server.Port()));
  const Answer answer = resolver.Resolve("mx.test", kTypeMX, kClassIN);
  ASSERT_EQ(answer.answer.size(), 1U);
  const Record& mx = answer.answer[0];
  EXPECT_EQ(mx.name, "mx.test.");
  EXPECT_EQ(mx.ttl, 4294967295U);
  // Fields are asked for in lower case here and in upper case on the next line; both spellings
  // must find theirs.
  EXPECT_EQ(mx.Field("preference")->number, 40000U);
  // The dot inside the first label is written with a backslash, since a bare one would read as a
  // border between the labels host and one.
  EXPECT_EQ(mx.Field("EXCHANGE")->text, "host\\.one.test.");
  EXPECT_EQ(mx.ToText(), "mx.test.\t\t4294967295 IN\tMX\t40000 host\\.one.test.");
  ASSERT_EQ(answer.authority.size(), 1U);
  const Record& s = answer.authority[0];
  EXPECT_EQ(s.name, "host\\.one.test.");
  EXPECT_EQ(s.Field("SERIAL")->number, 4000000000U);
  EXPECT_EQ(s.Field("EXPIRE")->number, 4294967295U);
  EXPECT_EQ(s.Field("RNAME")->text, "host\\.one.test.");
  ASSERT_EQ(answer.additional.size(), 1U);
  const Record& unknown = answer.additional[0];
  EXPECT_EQ(unknown.rdtype, 65535);
  EXPECT_EQ(unknown.rdclass, 4096);
  EXPECT_EQ(unknown.TypeName(), "TYPE65535");
  EXPECT_EQ(unknown.ClassName(), "CLASS4096");
  // Data of an unknown type takes the generic form: the byte count, then the bytes in hex.
  EXPECT_EQ(unknown.data_text, "\\# 2 0102");
  // The whole text is the records in section order, answer, authority, additional, each ended by a
  // newline.
  EXPECT_EQ(answer.ToText(), mx.ToText() + "\n" + s.ToText() + "\n" + unknown.ToText() + "\n");
}

// A record's data is read as the command reads it: in its class (an AAAA of class CH is generic
// data), and data that breaks its type's rules (an HTTPS port of one byte) is flagged and shown
// generically, never as values.
TEST(ResolverTest, RecordDataIsReadInItsClassAndFlaggedWhenMalformed) {
  // ReadAnswer works on bytes alone, so no server is needed. The question asks for type 1 while
  // the records are of types 28 and 65: the answer section keeps records whether or not they match
  // the question.
  const std::string query = dns::Header(7, dns::kFlagRD, 1, 0, 0, 0) + dns::Question("q.test", 1);
  const std::string address(16, '\x01');
  // Priority 1, the root as target, then parameter 3 (port) with length 1 and a single byte, where
  // a port takes two. That makes 2 + 1 + 2 + 2 + 1 = 8 bytes, the count in the generic text
  // expected below.
  const std::string bad_https = dns::Word16(1) + std::string(1, '\0') + dns::Word16(3) +
                                dns::Word16(1) + std::string(1, '\x01');
  dns::Sections s;
  s.answer = {dns::Record(dns::kQuestionName, 28, kClassIN, 60, address),
              dns::Record(dns::kQuestionName, 28, 3, 60, address),
              dns::Record(dns::kQuestionName, 65, kClassIN, 60, bad_https)};
  const Answer answer = ReadAnswer(dns::AnswerTo(query, s));
  ASSERT_EQ(answer.answer.size(), 3U);
  // Each pair of 01 bytes is the group 0101, printed without its leading zero.
  EXPECT_EQ(answer.answer[0].data_text, "101:101:101:101:101:101:101:101");
  EXPECT_FALSE(answer.answer[0].malformed);
  EXPECT_EQ(answer.answer[1].data_text, "\\# 16 01010101010101010101010101010101");
  EXPECT_TRUE(answer.answer[2].malformed);
  EXPECT_EQ(answer.answer[2].data_text, "\\# 8 0001000003000101");
}

// The words of types and classes are the command's: class 2 written CLASS2 as dig writes it,
// CHAOS and HESIOD read, numbers bare or after TYPE and CLASS.
TEST(ResolverTest, TypeAndClassWordsAreTheCommands) {
  EXPECT_EQ(ClassMnemonicOrNumber(1), "IN");
  EXPECT_EQ(ClassMnemonicOrNumber(2), "CLASS2");
  EXPECT_EQ(ClassMnemonicOrNumber(254), "NONE");
  EXPECT_EQ(ClassMnemonicOrNumber(4096), "CLASS4096");
  EXPECT_EQ(TypeMnemonicOrNumber(65280), "TYPE65280");
  const std::pair<const char*, std::uint16_t> classes[] = {
      {"in", 1}, {"CS", 2}, {"chaos", 3}, {"HESIOD", 4}, {"ANY", 255}, {"CLASS07", 7}, {"42", 42}};
  // Reading takes more than writing gives: CS is read as class 2 although 2 is written CLASS2, and
  // case and leading zeros do not matter.
  for (const auto& [word, klass] : classes) EXPECT_EQ(ClassFromText(word), klass) << word;
  const std::pair<const char*, std::uint16_t> types[] = {
      {"mx", 15}, {"LOC", 29}, {"TYPE0029", 29}, {"65280", 65280}, {"NOSUCH", 0}};
  // A word that names no type gives 0, as NOSUCH does.
  for (const auto& [word, type] : types) EXPECT_EQ(TypeFromText(word), type) << word;
}

TEST(ResolverTest, ABadNameIsRefusedWithItsReasonBeforeAnythingIsSent) {
  DnsResponder server(Outcomes);
  Resolver resolver(Quick(server.Port()));
  // One byte over the 63 that a label may hold.
  const std::string long_label(64, 'a');
  std::string long_name;
  // Each label of 60 is legal by itself; five of them with their dots make 305 characters, so only
  // the limit on the whole name is broken.
  for (int i = 0; i < 5; ++i) long_name += std::string(60, 'b') + ".";
  // A numeric escape needs three digits and a value up to 255, so \2 and \256 both fail. The last
  // name is built with an explicit length because a plain literal would end at its NUL.
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {{"a..b", "empty label"},
               {".a", "empty label"},
               {long_label + ".test", "label over 63 bytes"},
               {long_name, "name over 255 bytes"},
               {"a\\2", "bad escape"},
               {"a\\256", "bad escape"},
               {std::string("a\0b", 3), "NUL in name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameProblem(c.name).value_or("none"), c.reason);
    try {
      resolver.Resolve(c.name);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.description(), std::string("Not a domain name: ") + c.reason + ".");
    }
  }
  // The names were turned down before any query left, not by the server.
  EXPECT_TRUE(server.Queries().empty());
  // Names that must pass: the empty one, the root, a trailing dot, an escaped dot, \065 for the
  // byte 65, and an escaped backslash.
  for (const char* name : {"", ".", "a.b.", "a\\.b", "a\\065b", "a\\\\"}) {
    EXPECT_FALSE(NameProblem(name)) << name;
  }
}

TEST(ResolverTest, TheConfigurationGivesEveryNameserver) {
  // The process id in the file name keeps test processes that run at the same time off each
  // other's file.
  const std::filesystem::path conf =
      std::filesystem::temp_directory_path() / ("corvane-resolver-" + std::to_string(::getpid()));
  // The stream is a temporary, so it is closed and its text written out by the end of this
  // statement, before the resolver reads the file.
  std::ofstream(conf) << "# a comment\nnameserver 127.0.0.1\nnameserver\t::1\n"
                         "nameserver not-an-address\nnameserverx 127.0.0.9\n"
                         "nameserver 127.0.0.2\nnameserver 127.0.0.3\n";
  ::setenv("CORVANE_RESOLV_CONF", conf.c_str(), 1);
  EXPECT_EQ(ResolvConfPath(), conf.string());
  ResolverSettings settings;
  // The servers stay empty, which sends the resolver to the configuration; this port then applies
  // to each address found there.
  settings.port = 5353;
  Resolver resolver(settings);
  std::vector<std::string> addresses;
  for (const resolver::BulkServer& s : resolver.Settings().servers) {
    addresses.push_back(s.address);
    EXPECT_EQ(s.port, 5353);
  }
  // File order is kept, the line without a valid address and the misspelt keyword are passed over,
  // and a fourth server is not cut off.
  EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.1", "::1", "127.0.0.2", "127.0.0.3"}));
  // Opening the file again truncates it, so no nameserver line is left and constructing a resolver
  // must throw.
  std::ofstream(conf) << "search test\n";
  try {
    Resolver none;
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(e == errors::kNoServers) << e.what();
  }
  ::unsetenv("CORVANE_RESOLV_CONF");
  std::filesystem::remove(conf);
}

class ResolverKnotTest : public test::KnotSuite {
 protected:
  // Unlike Quick, this leaves timeout, tries and EDNS size at their defaults.
  static ResolverSettings Settings() {
    ResolverSettings settings;
    settings.servers = {{test::KnotServer::kAddress, server_->Port()}};
    return settings;
  }
};

TEST_F(ResolverKnotTest, ATruncatedAnswerIsAskedAgainOverTcpUnlessThatIsOff) {
  // Without EDNS the 60 addresses do not fit a datagram.
  ResolverSettings settings = Settings();
  // An A record with a compressed owner name takes 16 bytes, so 60 of them need 960, over the 512
  // bytes a datagram may carry without EDNS.
  settings.edns_size = 0;
  for (const bool fallback : {true, false}) {
    SCOPED_TRACE(fallback);
    settings.tcp_fallback = fallback;
    Resolver resolver(settings);
    const Answer answer = resolver.Resolve("big.types.corvane.test", kTypeA, kClassIN);
    EXPECT_EQ(answer.truncated, !fallback);
    if (fallback) {
      EXPECT_EQ(answer.Matching().size(), 60U);
    } else {
      EXPECT_LT(answer.Matching().size(), 60U);
    }
  }
  // The last pass of the loop left tcp_fallback off, so the full 60 can only come from asking over
  // TCP from the start.
  settings.tcp = true;
  Resolver tcp(settings);
  EXPECT_EQ(tcp.Resolve("big.types.corvane.test", kTypeA, kClassIN).Matching().size(), 60U);
}

TEST_F(ResolverKnotTest, OneResolverServesSeveralThreadsAtOnce) {
  Resolver resolver(Settings());
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Each thread has its own block of 50 numbers, thread 3 for instance 150 to 199, so no
        // name is asked twice.
        const std::string name = "n" + std::to_string(t * 50 + i) + ".bulk.corvane.test";
        if (resolver.Resolve(name).Matching().size() == 1) ++answered;
      }
    });
  }
  // The threads use the resolver and the counter by reference, so all must be joined before the
  // count is read and before either goes away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), 200);
}

// The iterator's own descriptor is among those counted. It is there at each call, so it cancels
// out when two counts are compared.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST_F(ResolverKnotTest, TheEnginesOfThreadsThatHaveEndedAreDropped) {
  Resolver resolver(Settings());
  // The join makes sure the thread has ended before the next one starts or the descriptors are
  // counted.
  const auto ask_on_a_new_thread = [&] {
    std::thread([&] {
      EXPECT_EQ(resolver.Resolve("ns1.types.corvane.test").Matching().size(), 1U);
    }).join();
  };
  ask_on_a_new_thread();
  // Counting after a first thread keeps whatever is opened once and then kept out of the
  // comparison.
  const std::size_t after_one = OpenDescriptors();
  // Were the engines kept, 20 threads would leave at least 20 timers open, far beyond the
  // allowance of 2.
  for (int i = 0; i < 20; ++i) ask_on_a_new_thread();
  // Each thread's engine holds a timer (and its pump an epoll set) while it is kept.
  EXPECT_LE(OpenDescriptors(), after_one + 2);
}

TEST_F(ResolverKnotTest, ManyQuestionsInFlightOnOneThread) {
  Resolver resolver(Settings());
  // Sized up front and never resized, so the slots stay in place while callbacks write to them.
  // Each callback takes its index by value, because i moves on before the answer comes.
  std::vector<std::string> got(500);
  for (std::size_t i = 0; i < got.size(); ++i) {
    resolver.ResolveAsync("n" + std::to_string(i) + ".bulk.corvane.test", kTypeA, kClassIN,
                          [&got, i](ResolveOutcome outcome) {
                            // A failed question leaves the word "error" in its slot, so it shows
                            // up in the comparison at the end instead of dereferencing an absent
                            // answer.
                            got[i] =
                                outcome.answer ? outcome.answer->Matching()[0]->data_text : "error";
                          });
  }
  // No question may complete inside ResolveAsync: all 500 still count as pending before the first
  // pump.
  EXPECT_EQ(resolver.Pending(), got.size());
  // The callbacks refer to a local vector, so the loop runs until none is pending before the
  // results are read.
  while (resolver.Pending() > 0) {
    PumpEvents();
    resolver.Deliver();
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Each number has its own address, so an answer handed to the wrong question would show: 300
    // gives 300 / 256 = 1 and 300 % 256 = 44, hence 198.18.1.44.
    EXPECT_EQ(got[i], "198.18." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  }
}

}  // namespace
}  // namespace corvane
