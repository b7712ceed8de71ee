#include "corvane/resolver/internal/server_address.h"

#include "corvane/automation/internal/wait.h"

namespace corvane::resolver {

using transport::LookupState;

bool ServerAddress::Holds(const std::string& host, std::uint16_t port) const noexcept {
  return port == port_ && host == host_;
}

void ServerAddress::Seek(const std::string& host, std::uint16_t port) {
  if (Holds(host, port) &&
      (lookup_.State() == LookupState::kResolved || lookup_.State() == LookupState::kPending)) {
    return;
  }
  // Noted first: a lookup that cannot be started leaves nothing in hand (kIdle), and the next
  // query starts it again.
  host_ = host;
  port_ = port;
  lookup_.Start(host_, port_, SOCK_DGRAM);
}

LookupState ServerAddress::Find(const std::string& host, std::uint16_t port,
                                const automation::Stopwatch& since, const std::int16_t& seconds) {
  Seek(host, port);
  if (lookup_.State() != LookupState::kPending) return lookup_.State();
  // The caller's text may change while events run (a handler writes Server): the wait keeps its
  // own copy of what it looks for.
  const std::string own(host);
  for (;;) {
    const bool settled = automation::WaitWithin(
        since, [&seconds] { return seconds; },
        [&] { return !Holds(own, port) || lookup_.State() != LookupState::kPending; });
    if (!settled) return LookupState::kPending;
    if (Holds(own, port)) return lookup_.State();
    // A query started from a handler took the lookup over for another server.
    Seek(own, port);
    if (lookup_.State() != LookupState::kPending) return lookup_.State();
  }
}

}  // namespace corvane::resolver
