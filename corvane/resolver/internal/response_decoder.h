#pragma once

#include <string_view>

#include "corvane/automation/value.h"
#include "corvane/codec/ns_message_header.h"

// Turning one accepted answer datagram into a resolver result. No socket is involved, so tests and
// tools can decode captured messages directly.
namespace corvane::resolver {

inline constexpr std::string_view kNonExistentDomain = "Non-existent domain";

// Simple mode: the text of the ADDRESS of every A record and the PTRDNAME of every PTR record of
// the answer section, in wire order, joined by ","; "Non-existent domain" when there is none.
// Object mode: a new Collection of the NS_ResourceRecord objects of the answer, authority and
// additional sections, in wire order; each keeps the datagram as its message reference.
//
// A record whose type has no record class (outside 1-16: AAAA, SRV, OPT ...) is stepped over by
// its measured length and left out. Any other failure raises: a message shorter than its header
// or than its counts promise raises kMessageTooShort, and the errors of the message classes
// (bad names, classes outside 1-4, values too large for their fields) reach the caller unchanged.
Value DecodeResponse(const TextRef& datagram, bool simple_results);

// The same with the header already decoded from the datagram (the resolver decodes it first to
// match the identifier); its section counts drive the walk.
Value DecodeResponse(const TextRef& datagram, const NS_MessageHeader& header, bool simple_results);

}  // namespace corvane::resolver
