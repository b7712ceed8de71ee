#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/resolver/bulk_resolver.h"

// The bytes of a bulk resolver's queries and the few header facts it reads from their answers.
// Decoding the answers is not the resolver's work: its results carry the messages.
namespace corvane::resolver {

inline constexpr std::size_t kDnsHeaderLength = 12;

// Writes into `out` (replacing what it held, keeping its capacity) a query: the header (RD set
// unless `recursion_desired` is false, one question, ARCOUNT 1 when `opt` is not empty,
// identifier 0 for now), the question of `wire_name` (a name in wire form), `type` and `klass`,
// then `opt`, an OPT record's bytes.
void WriteQuery(std::string& out, std::string_view wire_name, std::uint16_t type,
                std::uint16_t klass, std::string_view opt, bool recursion_desired = true);
// The question's name in wire form: its wire_name when it has one and that is a whole
// uncompressed name (the one walk of names decides), else `name` turned into wire form in
// `scratch`. Empty when there is no name to ask.
std::string_view QuestionWireName(const BulkQuestion& question, std::string& scratch);
// Sets a query's identifier.
void SetIdentifier(std::string& query, std::uint16_t identifier) noexcept;
// Drops the OPT record behind the question: the query is asked again without EDNS.
void DropOpt(std::string& query, std::size_t header_and_question) noexcept;

// The answer facts the engine asks for, from the library's one reader of them (message_facts.h).

// TC set.
bool IsTruncated(std::string_view answer) noexcept;
// The full RCODE is FORMERR or NOTIMP: how a server without EDNS answers an OPT record (RFC 6891
// 7).
bool RefusesEdns(std::string_view answer) noexcept;
// The full RCODE (MessageFacts::rcode).
int FullRcode(std::string_view answer) noexcept;

}  // namespace corvane::resolver
