// The C++ example of the README, as it stands there, against the Knot server of the tests.
#include <gtest/gtest.h>

#include <corvane/corvane.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fixtures/knot_server.h"

namespace {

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

}  // namespace
