// NSLookup's extended mode (AllTypes): any TYPE and CLASS of the wire, IPv6 addresses asked in
// simple mode, and a query that ends at once when its answer cannot be decoded or its port is
// refused, where the resolver otherwise waits its Timeout out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/resolver/errors.h"
#include "corvane/resolver/ns_lookup.h"
#include "fixtures/dns_responder.h"
#include "support/errors.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::DnsResponder;
using test::ScriptedReply;
namespace dns = test::dns;

void AimAt(NSLookup& ns, const DnsResponder& responder) {
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(responder.Port());
}

dns::Sections Addresses(std::vector<const char*> addresses) {
  dns::Sections s;
  for (const char* a : addresses) s.answer.push_back(dns::ARecord(dns::kQuestionName, a));
  return s;
}

// A UDP port on 127.0.0.1 that nobody holds: a datagram to it draws an ICMP port unreachable.
std::uint16_t GonePort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(ExtendedModeTest, TypesAndClassesTakeEveryCodeOfTheWire) {
  struct Case {
    std::int32_t written;
    std::int16_t read;  // 1 and an error when the code is refused
    bool refused;
  };
  const Case cases[] = {
      {28, 28, false},     {255, 255, false},  {32767, 32767, false},   {65280, -256, false},
      {-256, -256, false}, {65535, -1, false}, {-32768, -32768, false}, {0, 1, true},
      {65536, 1, true},    {-32769, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    NSLookup ns;
    ns.AllTypes(true);
    if (c.refused) {
      test::ExpectError([&] { ns.QueryType(c.written); }, 1,
                        errors::kUnsupportedQueryType.description);
      test::ExpectError([&] { ns.QueryClass(c.written); }, 1,
                        errors::kUnsupportedQueryClass.description);
    } else {
      ns.QueryType(c.written);
      ns.QueryClass(c.written);
    }
    EXPECT_EQ(ns.QueryType(), c.read);
    EXPECT_EQ(ns.QueryClass(), c.read);
  }
}

TEST(ExtendedModeTest, TurnedOffTheFieldsHoldOnlyTheFirstCodesAgain) {
  NSLookup ns;
  test::ExpectError([&] { ns.QueryType(255); }, 1, errors::kUnsupportedQueryType.description);
  ns.AllTypes(true);
  ns.QueryType(255);
  ns.QueryClass(255);
  ns.AllTypes(false);
  EXPECT_EQ(ns.QueryType(), 1);
  EXPECT_EQ(ns.QueryClass(), 1);
  ns.AllTypes(true);
  ns.QueryType(15);
  ns.QueryClass(3);
  ns.AllTypes(false);
  EXPECT_EQ(ns.QueryType(), 15);
  EXPECT_EQ(ns.QueryClass(), 3);
}

TEST(ExtendedModeTest, AnyCodeGoesOutOnTheWire) {
  DnsResponder responder([](std::string_view q) {
    return std::vector<ScriptedReply>{{dns::AnswerTo(q, dns::Sections{})}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  ns.AllTypes(true);
  ns.SimpleResults(false);
  ns.QueryType(255);
  ns.QueryClass(255);
  ASSERT_TRUE(ns.Query("unknown.types.corvane.test"));
  const std::vector<test::ReceivedQuery> queries = responder.Queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries.front().bytes.substr(12),
            dns::Question("unknown.types.corvane.test", 255, 255));
}

TEST(ExtendedModeTest, SimpleModeAsksAnIPv6AddressUnderIp6Arpa) {
  const std::string reverse =
      "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";
  DnsResponder responder([](std::string_view q) {
    dns::Sections s;
    s.answer.push_back(dns::Record(dns::kQuestionName, 12, 1, 60, dns::Name("host.corvane.test")));
    return std::vector<ScriptedReply>{{dns::AnswerTo(q, s)}};
  });
  struct Case {
    bool all_types;
    std::string question;
  };
  // Without the extension the text is a name like any other, as the resolver has always sent it.
  const Case cases[] = {{true, dns::Question(reverse, 12)},
                        {false, dns::Question("2001:DB8::1", 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.all_types);
    NSLookup ns;
    AimAt(ns, responder);
    ns.AllTypes(c.all_types);
    ASSERT_TRUE(ns.Query("2001:DB8::1"));
    EXPECT_EQ(ns.Result().ToText(), "host.corvane.test");
    EXPECT_EQ(responder.Queries().back().bytes.substr(12), c.question);
  }
}

TEST(ExtendedModeTest, AnAnswerThatCannotBeDecodedEndsTheQuery) {
  // An address of three bytes, which no mode decodes, then a good answer: extended mode stops at
  // the first, the resolver otherwise drops it and takes the second.
  DnsResponder responder([](std::string_view q) {
    dns::Sections bad;
    bad.answer.push_back(dns::Record(dns::kQuestionName, 1, 1, 60, std::string("\xC0\x00\x02", 3)));
    return std::vector<ScriptedReply>{{dns::AnswerTo(q, bad)},
                                      {dns::AnswerTo(q, Addresses({"192.0.2.1"})), 300ms}};
  });
  for (const bool simple : {true, false}) {
    SCOPED_TRACE(simple);
    NSLookup ns;
    AimAt(ns, responder);
    ns.SimpleResults(simple);
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    ASSERT_TRUE(ns.LastDecodeError());
    EXPECT_EQ(ns.LastDecodeError()->number(), errors::kInvalidArgument.number);

    ns.AllTypes(true);
    const Value before = ns.Result();
    test::ExpectError([&] { ns.Query("www.corvane.test"); }, errors::kInvalidArgument.number,
                      errors::kInvalidArgument.description);
    ASSERT_TRUE(ns.LastDecodeError());
    EXPECT_EQ(ns.LastDecodeError()->number(), errors::kInvalidArgument.number);
    EXPECT_FALSE(ns.AnswerDatagram());
    if (simple) {
      EXPECT_EQ(ns.Result().ToText(), before.ToText());  // untouched
    }
  }
}

// The answer to `q` with one address whose RDLENGTH (40) runs past the end of the datagram;
// with `forged`, its question's name changed, as a forger who knows only the identifier sends it.
std::string RecordsPastTheEnd(std::string_view q, bool forged) {
  std::string answer = dns::AnswerTo(q, Addresses({"192.0.2.9"}));
  answer[answer.size() - 5] = 40;
  if (forged) answer[14] = static_cast<char>(answer[14] ^ 0x01);
  return answer;
}

TEST(ExtendedModeTest, AMalformedAnswerEndsTheQueryWithItsReason) {
  // The server's own malformed answer, then a good one: extended mode ends on the first with
  // kMalformedAnswer; the specified mode drops it without a trace, as it always has, and takes
  // the second.
  DnsResponder responder([](std::string_view q) {
    return std::vector<ScriptedReply>{{RecordsPastTheEnd(q, false)},
                                      {dns::AnswerTo(q, Addresses({"192.0.2.1"})), 300ms}};
  });
  const std::string reason =
      "Malformed DNS message: a record's RDLENGTH runs past the end of the message.";
  for (const bool simple : {true, false}) {
    SCOPED_TRACE(simple);
    NSLookup ns;
    AimAt(ns, responder);
    ns.SimpleResults(simple);
    ASSERT_TRUE(ns.Query("www.corvane.test"));
    if (simple) {
      EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
    }
    EXPECT_FALSE(ns.LastDecodeError());

    ns.AllTypes(true);
    test::ExpectError([&] { ns.Query("www.corvane.test"); }, errors::kMalformedAnswer.number,
                      reason);
    EXPECT_TRUE(*ns.LastDecodeError() == errors::kMalformedAnswer);
    EXPECT_FALSE(ns.AnswerDatagram());
  }
}

TEST(ExtendedModeTest, AMalformedDatagramWithoutTheQuestionEndsNothing) {
  // A blind forger knows the identifier at best, not the question: its datagram is dropped
  // without a trace, and the server's answer behind it is taken.
  DnsResponder responder([](std::string_view q) {
    return std::vector<ScriptedReply>{{RecordsPastTheEnd(q, true)},
                                      {dns::AnswerTo(q, Addresses({"192.0.2.1"})), 300ms}};
  });
  NSLookup ns;
  AimAt(ns, responder);
  ns.AllTypes(true);
  ASSERT_TRUE(ns.Query("www.corvane.test"));
  EXPECT_EQ(ns.Result().ToText(), "192.0.2.1");
  EXPECT_FALSE(ns.LastDecodeError());
}

TEST(ExtendedModeTest, ARefusedPortEndsTheQueryAtOnce) {
  NSLookup ns;
  ns.Server(DnsResponder::kAddress);
  ns.ServerPort(GonePort());
  ns.AllTypes(true);
  ns.Timeout(30);
  const auto start = std::chrono::steady_clock::now();
  test::ExpectError([&] { ns.Query("www.corvane.test"); }, errors::kPortRefused.number,
                    errors::kPortRefused.description);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // told, not waited out
  EXPECT_FALSE(ns.AnswerDatagram());
}

}  // namespace
}  // namespace corvane
