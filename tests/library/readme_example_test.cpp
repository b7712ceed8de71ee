// The C++ examples of the README, as they stand there: a lookup against the Knot server of the
// tests, and telling errors apart against a server that never answers.
#include <gtest/gtest.h>

#include <corvane/corvane.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/dns_responder.h"
#include "fixtures/knot_server.h"

namespace {

TEST(ReadmeExampleTest, ResolvesTheModernWay) {
  if (!corvane::test::KnotServer::Executable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "knotd is not installed; scripts/setup should have";
    GTEST_SKIP() << "knotd is not installed";
  }
  corvane::test::KnotServer server;
  const std::uint16_t port = server.Port();

  // README modern begins
  // The modern face: outcomes as exceptions, the wire's true values, EDNS and TCP fallback.
  corvane::Resolver resolver({.servers = {{"127.0.0.1", port}}});       // none: resolv.conf's
  const corvane::Answer answer = resolver.Resolve("corvane.test", 15);  // MX, IN
  const corvane::Record& mx = *answer.Matching().at(0);  // the answer's records of the type asked
  std::uint32_t preference = mx.Field("PREFERENCE")->number;  // 10, unsigned as on the wire
  std::string exchange = mx.Field("EXCHANGE")->text;          // "mail.corvane.test."
  int rcode = -1;
  try {
    resolver.Resolve("nothere.corvane.test");
  } catch (const corvane::NxDomain& e) {  // NoAnswer, NoNameservers, ResolveTimeout beside it
    rcode = e.rcode();                    // 3; e.answer() is the NXDOMAIN message
  }
  // README modern ends
  EXPECT_EQ(preference, 10U);
  EXPECT_EQ(exchange, "mail.corvane.test.");
  EXPECT_EQ(rcode, 3);
}

TEST(ReadmeExampleTest, LooksNamesUpByNameAndDirectly) {
  if (!corvane::test::KnotServer::Executable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "knotd is not installed; scripts/setup should have";
    GTEST_SKIP() << "knotd is not installed";
  }
  corvane::test::KnotServer server;
  const std::uint16_t port = server.Port();

  // README begins
  // By name, as a script would:
  corvane::ObjectRef ns = corvane::CreateObject("Corvane.NSLookup");
  ns->Put("Server", "127.0.0.1");
  std::static_pointer_cast<corvane::NSLookup>(ns)->ServerPort(port);  // not by name; 53 otherwise
  ns->Call("Query", {"multi.corvane.test"});
  std::string addresses = ns->Get("Result").ToText();  // "192.0.2.10,192.0.2.11,192.0.2.12"

  // Or directly, in object mode:
  corvane::NSLookup lookup;
  lookup.Server("127.0.0.1");
  lookup.ServerPort(port);
  lookup.SimpleResults(false);
  lookup.QueryType(15);  // MX
  lookup.Query("corvane.test");
  auto records = std::static_pointer_cast<corvane::Collection>(lookup.Result().ToObject());
  auto mx = std::static_pointer_cast<corvane::NS_ResourceRecord>(records->Item(1).ToObject());
  std::string exchange = mx->RDATA().ToObject()->Get("EXCHANGE").ToText();  // "mail.corvane.test"
  std::int16_t rcode = lookup.AnswerHeader()->RCODE();                      // 0, NOERROR
  // README ends

  EXPECT_EQ(addresses, "192.0.2.10,192.0.2.11,192.0.2.12");
  EXPECT_EQ(exchange, "mail.corvane.test");
  EXPECT_EQ(rcode, 0);
}

TEST(ReadmeExampleTest, TellsErrorsApartByTheirTableEntry) {
  corvane::test::DnsResponder silent(
      [](std::string_view) { return std::vector<corvane::test::ScriptedReply>{}; });
  const std::uint16_t silent_port = silent.Port();

  // README errors begin
  corvane::NSLookup quiet;
  quiet.Server("127.0.0.1");
  quiet.ServerPort(silent_port);  // nothing answers there
  quiet.Timeout(1);
  std::string outcome;
  try {
    quiet.Query("www.corvane.test");
  } catch (const corvane::Error& e) {
    // The library's own errors are all number 1: compare with the table entry, not the number.
    if (e == corvane::errors::kTimeoutExpired) {
      outcome = "no answer";  // e.description() is "Timeout expired."
    } else if (e == corvane::errors::socket::kHostNotFound) {
      outcome = "no such server";
    } else {
      throw;
    }
  }
  // An entry's "{}" stands for any text: "99 is an unsupported RR type." is kUnsupportedRRType.
  corvane::NS_ResourceRecord record;
  bool unsupported = false;
  try {
    record.R_TYPE(99);
  } catch (const corvane::Error& e) {
    unsupported = e == corvane::errors::kUnsupportedRRType;  // true
  }
  // README errors end

  EXPECT_EQ(outcome, "no answer");
  EXPECT_TRUE(unsupported);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The error example above is the README's, to the letter: the README shows what compiles here.
TEST(ReadmeExampleTest, TheErrorExampleIsTheReadmes) {
  const std::string source = FileText(CORVANE_SOURCE_DIR "/tests/library/readme_example_test.cpp");
  const std::string begin = "  // README errors begin\n";
  const std::size_t from = source.find(begin);
  const std::size_t to = source.find("  // README errors end");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::istringstream lines(source.substr(from + begin.size(), to - from - begin.size()));
  std::string block = "```cpp\n";
  for (std::string line; std::getline(lines, line);) {
    block += (line.size() >= 2 ? line.substr(2) : line) + "\n";
  }
  block += "```";
  EXPECT_NE(FileText(CORVANE_SOURCE_DIR "/README.md").find(block), std::string::npos)
      << "README.md lacks this block:\n"
      << block;
}

}  // namespace
