/*
 * Folds many errno values into a few transport errors through one switch, which the raising path
 * shares.
 */
#include "corvane/transport/internal/socket_errors.h"

#include <cerrno>

namespace corvane::transport::socket_errors {

// TcpStream::LookupSettled keeps the result's address, so every return must name an object that
// outlives the call.
const ErrorCode& FromErrno(int error_code) noexcept {
  using namespace errors::socket;
  switch (error_code) {
    case EACCES:
    case EPERM:
      return kPermissionDenied;
    case EINVAL:
      return kInvalidArgument;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenSockets;
    case EMSGSIZE:
      return kMessageTooLong;
    case EAFNOSUPPORT:
      return kAddressFamilyNotSupported;
    case EADDRINUSE:
      return kAddressInUse;
    case EADDRNOTAVAIL:
      return kAddressNotAvailable;
    case ENETUNREACH:
    case ENETDOWN:
      return kNetworkUnreachable;
    case ECONNRESET:
    case EPIPE:
    case ECONNREFUSED:
      return kConnectionReset;
    case ENOBUFS:
    case ENOMEM:
    // UdpEndpoint::Send can bring EAGAIN here when the non-blocking socket cannot take a datagram;
    // TcpStream::Send returns 0 instead.
    case EAGAIN:
      return kNoBufferSpace;
    case ENOTCONN:
      return kNotConnected;
    case EHOSTUNREACH:
      return kHostUnreachable;
    // Zero lands here too, so callers test for success first.
    default:
      return kSocketFailure;
  }
}

void RaiseErrno(int error_code) { errors::Raise(FromErrno(error_code)); }

}  // namespace corvane::transport::socket_errors
