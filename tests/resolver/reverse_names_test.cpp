#include "corvane/resolver/reverse_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/codec/response_codes.h"

namespace corvane {
namespace {

TEST(ReverseLookupName, AddressesAndWhatIsNone) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"192.0.2.1", "1.2.0.192.in-addr.arpa"},
      {"::1", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
      {"2001:DB8::25", "5.2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
      {"::ffff:192.0.2.1",
       "1.0.2.0.0.0.0.c.f.f.f.f.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
      {"www.example.test", std::nullopt},
      {"192.0.2", std::nullopt},
      {"192.0.2.256", std::nullopt},
      {"", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(resolver::ReverseLookupName(text), want) << text;
  // Text too long to be an address is a name, whatever it holds.
  EXPECT_EQ(resolver::ReverseLookupName(std::string(100, '1')), std::nullopt);
}

TEST(RcodeMnemonic, NamedCodesAndTheRest) {
  EXPECT_EQ(rdata::RcodeMnemonic(0), "NOERROR");
  EXPECT_EQ(rdata::RcodeMnemonic(3), "NXDOMAIN");
  EXPECT_EQ(rdata::RcodeMnemonic(11), "DSOTYPENI");
  // The unassigned header codes as dig prints them, then the extended codes.
  EXPECT_EQ(rdata::RcodeMnemonic(12), "RESERVED12");
  EXPECT_EQ(rdata::RcodeMnemonic(15), "RESERVED15");
  EXPECT_EQ(rdata::RcodeMnemonic(16), "BADVERS");
  EXPECT_EQ(rdata::RcodeMnemonic(17), "BADKEY");
  EXPECT_EQ(rdata::RcodeMnemonic(22), "BADTRUNC");
  EXPECT_EQ(rdata::RcodeMnemonic(23), "BADCOOKIE");
  for (int unnamed : {-1, 24, 4095}) EXPECT_EQ(rdata::RcodeMnemonic(unnamed), "") << unnamed;
  // dig's form for a code without a name.
  EXPECT_EQ(rdata::RcodeName(24), "?24");
  EXPECT_EQ(rdata::RcodeName(4095), "?4095");
  EXPECT_EQ(rdata::RcodeName(3), "NXDOMAIN");
}

}  // namespace
}  // namespace corvane
