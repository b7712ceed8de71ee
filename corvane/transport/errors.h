#pragma once

#include "corvane/automation/error.h"

// The errors of the socket transport, numbered as the familiar socket control numbers them. They
// reach the callers of NSLookup, Telnet and WhoIs unchanged. Each has one fixed description;
// system error codes map onto this list, never into the text. Frozen: see ErrorCode.
namespace corvane::errors::socket {

inline constexpr ErrorCode kPermissionDenied{10013, "Permission denied"};
inline constexpr ErrorCode kInvalidArgument{10022, "Invalid argument"};
inline constexpr ErrorCode kTooManyOpenSockets{10024, "Too many open sockets"};
inline constexpr ErrorCode kMessageTooLong{10040, "Message too long"};
inline constexpr ErrorCode kAddressFamilyNotSupported{10047, "Address family not supported"};
inline constexpr ErrorCode kAddressInUse{10048, "Address in use"};
inline constexpr ErrorCode kAddressNotAvailable{10049, "Address not available"};
inline constexpr ErrorCode kNetworkUnreachable{10051, "Network is unreachable"};
inline constexpr ErrorCode kConnectionReset{10054, "Connection reset by peer"};
inline constexpr ErrorCode kNoBufferSpace{10055, "No buffer space available"};
inline constexpr ErrorCode kNotConnected{10057, "Socket is not connected"};
inline constexpr ErrorCode kHostUnreachable{10065, "Host is unreachable"};
inline constexpr ErrorCode kHostNotFound{11001, "Host not found"};
inline constexpr ErrorCode kWrongProtocolOrState{
    40006, "Wrong protocol or connection state for the requested transaction or request"};
// A system error with no closer match above.
inline constexpr ErrorCode kSocketFailure{10000, "Socket operation failed"};

}  // namespace corvane::errors::socket
