/*
 * Range-checks a port on its way in and picks its integer width on the way out.
 */
#include "corvane/telnet/internal/port_value.h"

#include <limits>

#include "corvane/automation/error.h"

namespace corvane::telnet {

std::int32_t PortFromValue(const Value& v) {
  const std::int32_t port = v.ToInt32();
  // -32768 and 65535 still pass; -32769 and 65536 raise.
  if (port > kHighestPort || port < std::numeric_limits<std::int16_t>::min()) {
    errors::Raise(errors::kOverflow);
  }
  return port;
}

Value PortAsSixteenBitsWhereItFits(std::int32_t port) {
  // Only the upper end is tested here: 32768 would turn negative in the cast.
  if (port <= std::numeric_limits<std::int16_t>::max())
    return Value(static_cast<std::int16_t>(port));
  return Value(port);
}

}  // namespace corvane::telnet
