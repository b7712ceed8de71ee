#pragma once

#include <optional>
#include <string_view>

#include "corvane/automation/error.h"

// Which arriving datagram a waiting query takes as its answer. The test runs on every datagram
// that reaches the resolver's port, junk and forgeries included, so it reads the bytes in place,
// allocates nothing and throws nothing.
namespace corvane::resolver {

// Whether `datagram` may be the answer to `query`, the datagram sent (the 12-byte header and one
// uncompressed question): its header is whole, it carries the query's identifier, QR set and the
// query's OPCODE, and its question section is exactly the question asked (the name compared
// ignoring ASCII letter case, the type and class exactly). An answer whose RCODE reports an error
// may carry no question, but then no records either. Refused too, as decoding would refuse them:
// counts that no 16-bit signed field can hold, and records that run past the end of the datagram.
// `simple_results` says which sections decoding walks: the answer section alone, or all three.
//
// `names` says how the records' owner names are stepped over. The one-at-a-time resolver decodes
// by the message classes' documented rule, which takes every first byte from 0x40 up for a
// pointer and sets no length limit while walking: it refuses only what its decoding would refuse,
// so a datagram it could decode is never dropped here and left to time out. Everything else
// holds names to the DNS's rules (name_walk.h), retired label types and over-long names refused.
enum class NameRule : unsigned char { kAsDecoded, kStrict };
bool IsAnswerTo(std::string_view datagram, std::string_view query, bool simple_results,
                NameRule names = NameRule::kStrict) noexcept;

// A datagram that IsAnswerTo refuses only because its records do not fit (a count no field holds,
// a record cut short, an RDLENGTH past the end): kMalformedAnswer, saying which. Nothing for any
// other datagram. Only the server, or one who sees the query, can send such a datagram: besides
// the identifier, it echoes the question asked, name, type and class. A forger who knows only
// the identifier cannot make one, so ending a query on it gives blind forgers no new handle.
std::optional<Error> MalformedAnswer(std::string_view datagram, std::string_view query,
                                     bool simple_results, NameRule names = NameRule::kStrict);

}  // namespace corvane::resolver
