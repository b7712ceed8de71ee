#pragma once

#include "corvane/automation/error.h"

// The errors of NSLookup. Frozen: see ErrorCode.
namespace corvane::errors {

inline constexpr ErrorCode kUnsupportedQueryType{kLibrary, "Unsupported query type."};
inline constexpr ErrorCode kUnsupportedQueryClass{kLibrary, "Unsupported query class."};
inline constexpr ErrorCode kServerNotSet{kLibrary, "Server property not set."};
inline constexpr ErrorCode kTimeoutExpired{kLibrary, "Timeout expired."};
// An answer datagram shorter than its header or than its section counts promise.
inline constexpr ErrorCode kMessageTooShort{
    kLibrary, "DNS message is shorter than its header and section counts."};
// The server's port turned the query away: an ICMP port unreachable for a datagram (ended on in
// extended mode only; otherwise the query waits on for its Timeout), or a refused connection.
inline constexpr ErrorCode kPortRefused{kLibrary, "Server port refused the query."};
// An answer that carries the query's identifier and question but whose records do not fit the
// message: told in extended mode at once, with what is wrong, instead of waiting for Timeout.
inline constexpr ErrorCode kMalformedAnswer{kLibrary, "Malformed DNS message: {}."};
// Kept in LastDecodeError when something other than an error object stops the decoding.
inline constexpr ErrorCode kUnknownDecodeFailure{kLibrary, "The answer could not be decoded."};

// The outcomes of corvane::Resolver (and Python's corvane.resolve), each with the question.
inline constexpr ErrorCode kNoSuchDomain{kLibrary, "The DNS query name does not exist: {}."};
inline constexpr ErrorCode kNoAnswer{kLibrary,
                                     "The DNS response does not contain an answer to {}."};
inline constexpr ErrorCode kNoNameservers{kLibrary, "No nameserver answered {}."};
inline constexpr ErrorCode kResolveTimeout{kLibrary, "The DNS query timed out: {}."};
// A name that cannot be asked, and why ("empty label in 'a..b'").
inline constexpr ErrorCode kInvalidName{kLibrary, "Not a domain name: {}."};
// Neither a list of servers nor a nameserver line of the resolver configuration.
inline constexpr ErrorCode kNoServers{kLibrary, "No nameserver to ask: {}."};

}  // namespace corvane::errors
