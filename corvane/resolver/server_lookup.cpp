#include "corvane/resolver/server_lookup.h"

#include "corvane/automation/internal/clock.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/internal/server_address.h"
#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"

namespace corvane::resolver {

std::string ServerAddressOf(const std::string& host, std::int16_t timeout_seconds) {
  ServerAddress server;
  const automation::Stopwatch since;
  switch (server.Find(host, 0, since, timeout_seconds)) {
    case transport::LookupState::kResolved:
      return transport::AddressText(server.Address());
    case transport::LookupState::kPending:
      errors::Raise(errors::kTimeoutExpired);
    case transport::LookupState::kNotFound:
    case transport::LookupState::kIdle:
      break;
  }
  errors::Raise(errors::socket::kHostNotFound);
}

}  // namespace corvane::resolver
