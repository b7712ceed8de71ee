#pragma once

#include <cstdint>

#include "corvane/automation/value.h"

namespace corvane::telnet {

// The highest TCP port.
inline constexpr std::int32_t kHighestPort = 65535;

// A Port property write of Telnet and WhoIs. Values that a signed 16-bit integer holds convert
// and are stored as a 16-bit write always stored them (0 and negative numbers included: the
// connection refuses them later); 32768-65535 are TCP ports too and are kept as they are. What
// does not convert fails as a 16-bit write would (type mismatch), and any other number with the
// standard overflow error.
std::int32_t PortFromValue(const Value& v);

// How Port reads back by name: a 16-bit integer value where the port fits one, as the property
// always read; a 32-bit integer value for 32768-65535.
Value PortAsSixteenBitsWhereItFits(std::int32_t port);

}  // namespace corvane::telnet
