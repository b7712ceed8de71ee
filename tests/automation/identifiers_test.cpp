#include "corvane/automation/identifiers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string_view>

#include "corvane/library/entry_points.h"

namespace corvane {
namespace {

// 8-4-4-4-12 lower-case hexadecimal digits.
bool IsUuidText(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const auto c = static_cast<unsigned char>(id[i]);
    if (dash ? c != '-' : !(std::isdigit(c) || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The C header of the entry points spells the creatable classes' identifiers out for C callers;
// they must be the table's.
static_assert(identifiers::kNSLookup.class_id == std::string_view(CORVANE_CLSID_NSLOOKUP));
static_assert(identifiers::kWhoIs.class_id == std::string_view(CORVANE_CLSID_WHOIS));
static_assert(identifiers::kTelnet.class_id == std::string_view(CORVANE_CLSID_TELNET));
static_assert(identifiers::kNS_RDATA_HINFO.class_id ==
              std::string_view(CORVANE_CLSID_NS_RDATA_HINFO));

TEST(IdentifiersTest, EveryClassAndInterfaceHasItsOwnWellFormedIdentifier) {
  std::set<std::string_view> seen;
  for (const identifiers::ClassIdentifiers& entry : identifiers::kAll) {
    for (std::string_view id : {entry.class_id, entry.interface_id}) {
      EXPECT_TRUE(IsUuidText(id)) << id;
      EXPECT_TRUE(seen.insert(id).second) << id << " is used twice";
    }
  }
}

}  // namespace
}  // namespace corvane
