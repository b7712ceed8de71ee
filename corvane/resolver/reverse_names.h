#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/automation/export.h"

namespace corvane::resolver {

// The name whose PTR record a reverse lookup asks for a textual address, without a final dot:
// "d.c.b.a.in-addr.arpa" for an IPv4 address in dotted decimal (four parts, as inet_pton reads
// it), and an IPv6 address's 32 nibbles, the last first, in lower-case hex, under "ip6.arpa".
// Nothing for any other text, which is a host name.
CORVANE_EXPORT std::optional<std::string> ReverseLookupName(std::string_view address);

}  // namespace corvane::resolver
