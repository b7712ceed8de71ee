#pragma once

#include <cstdint>
#include <string>

#include "corvane/automation/export.h"

// Finding a DNS server given by host name before many questions go to it (the bulk resolver takes
// numeric addresses only, so that its questions never wait for a name service).
namespace corvane::resolver {

// The numeric address (dotted IPv4 or IPv6 text) of `host`, found as NSLookup finds its Server:
// a literal address as it stands; a name through the system's name services, on a thread of the
// lookup's own while this thread's events run, IPv4 preferred. Raises errors::kTimeoutExpired
// when `timeout_seconds` pass first and errors::socket::kHostNotFound when the name does not
// resolve.
CORVANE_EXPORT std::string ServerAddressOf(const std::string& host, std::int16_t timeout_seconds);

}  // namespace corvane::resolver
