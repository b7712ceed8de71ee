#pragma once

#include "corvane/transport/errors.h"

// How system error codes become the transport's errors (corvane/transport/errors.h).
namespace corvane::transport::socket_errors {

// The socket error for a system error code (errno).
const ErrorCode& FromErrno(int error_code) noexcept;

// Throws the socket error for a system error code.
[[noreturn]] void RaiseErrno(int error_code);

}  // namespace corvane::transport::socket_errors
