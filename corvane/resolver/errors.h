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
// Kept in LastDecodeError when something other than an error object stops the decoding.
inline constexpr ErrorCode kUnknownDecodeFailure{kLibrary, "The answer could not be decoded."};

}  // namespace corvane::errors
