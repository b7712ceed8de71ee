#pragma once

#include "corvane/automation/error.h"

// The errors of Telnet (and of WhoIs, which reaches the network through a Telnet object). Frozen:
// see ErrorCode.
namespace corvane::errors {

inline constexpr ErrorCode kCouldNotConnect{kLibrary, "WinSock could not connect."};
inline constexpr ErrorCode kConnectionClosed{kLibrary, "Connection is closed."};

}  // namespace corvane::errors
