// The ip6.arpa name extended mode asks the PTR record of, for every way an IPv6 address is
// written, and nothing for text that is no IPv6 address.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/resolver/internal/query_message.h"

namespace corvane::resolver {
namespace {

TEST(ReverseName6Test, EveryFormOfAnAddressGivesItsNibbles) {
  struct Case {
    const char* address;
    const char* name;
  };
  const Case cases[] = {
      {"2001:db8::25", "5.2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
      {"2001:DB8:0:0:0:0:0:25",
       "5.2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
      {"::1", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
      {"::", "0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
      {"::ffff:192.0.2.1",
       "1.0.2.0.0.0.0.c.f.f.f.f.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
      {"fedc:ba98:7654:3210:fedc:ba98:7654:3210",
       "0.1.2.3.4.5.6.7.8.9.a.b.c.d.e.f.0.1.2.3.4.5.6.7.8.9.a.b.c.d.e.f.ip6.arpa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(ReverseName6(c.address), std::optional<std::string>(c.name));
  }
}

TEST(ReverseName6Test, OtherTextIsNoAddress) {
  for (const char* text : {"", "192.0.2.1", "www.corvane.test", "2001:db8::25%lo", "[::1]",
                           "2001:db8:::1", "1:2:3:4:5:6:7:8:9", "g::1", ":"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReverseName6(text), std::nullopt);
  }
  EXPECT_EQ(ReverseName6(std::string("::1\0.x", 6)), std::nullopt);
}

}  // namespace
}  // namespace corvane::resolver
