#pragma once

#include <cstdint>

namespace corvane::transport::socket_errors {

// The errors the socket control raises, numbered as the familiar socket control numbers them.
// Each has one fixed description; system error codes map onto this list (FromErrno), never into
// the text.
struct SocketError {
  std::int32_t number;
  const char* description;
};

inline constexpr SocketError kPermissionDenied{10013, "Permission denied"};
inline constexpr SocketError kInvalidArgument{10022, "Invalid argument"};
inline constexpr SocketError kTooManyOpenSockets{10024, "Too many open sockets"};
inline constexpr SocketError kMessageTooLong{10040, "Message too long"};
inline constexpr SocketError kAddressFamilyNotSupported{10047, "Address family not supported"};
inline constexpr SocketError kAddressInUse{10048, "Address in use"};
inline constexpr SocketError kAddressNotAvailable{10049, "Address not available"};
inline constexpr SocketError kNetworkUnreachable{10051, "Network is unreachable"};
inline constexpr SocketError kConnectionReset{10054, "Connection reset by peer"};
inline constexpr SocketError kNoBufferSpace{10055, "No buffer space available"};
inline constexpr SocketError kNotConnected{10057, "Socket is not connected"};
inline constexpr SocketError kHostUnreachable{10065, "Host is unreachable"};
inline constexpr SocketError kHostNotFound{11001, "Host not found"};
inline constexpr SocketError kWrongProtocolOrState{
    40006, "Wrong protocol or connection state for the requested transaction or request"};
// A system error with no closer match above.
inline constexpr SocketError kSocketFailure{10000, "Socket operation failed"};

// The socket error for a system error code (errno).
SocketError FromErrno(int error_code) noexcept;

// Throws corvane::Error with the error's number and description.
[[noreturn]] void Raise(const SocketError& error);
// Raise(FromErrno(error_code)).
[[noreturn]] void RaiseErrno(int error_code);

}  // namespace corvane::transport::socket_errors
