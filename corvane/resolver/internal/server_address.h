#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "corvane/automation/internal/clock.h"
#include "corvane/transport/internal/host_lookup.h"

namespace corvane::resolver {

// The address a resolver's queries go to: its server's host text and port, found once per change
// of either, not per query. A literal address is parsed at once, on the calling thread. A name is
// looked up by a thread of the lookup's own, whose answer comes back through this thread's event
// pump, so that a query waits for it within its own Timeout while the thread's other events run.
//
// A lookup still under way when its query gives up is kept: the next query for the same server
// waits on it instead of starting another, since the system's lookup cannot be cut short and
// every abandoned one would hold a thread until the name service answers. A name that did not
// resolve is looked up again by the next query: it may resolve by then.
class ServerAddress {
 public:
  // Finds the address of host:port, letting this thread's events run while a name is looked up,
  // until `seconds` seconds have passed since `since`. `seconds` is read on every pass, as an
  // event handler may change the query's timeout meanwhile; 0 or less lets no event run, so only
  // an address in hand is found. Returns kResolved (Address() holds it, port included),
  // kNotFound once the name is known not to resolve, or kPending when the time ran out first.
  // Raises the socket error of the system when a lookup cannot be started. A query started from
  // an event handler meanwhile may aim at another server: this one then looks its own up again.
  transport::LookupState Find(const std::string& host, std::uint16_t port,
                              const automation::Stopwatch& since, const std::int16_t& seconds);

  const sockaddr_storage& Address() const noexcept { return lookup_.Address(); }
  socklen_t Length() const noexcept { return lookup_.AddressLength(); }

 private:
  // Whether the lookup in hand is the one of host:port.
  bool Holds(const std::string& host, std::uint16_t port) const noexcept;
  // Starts looking host:port up, unless the lookup in hand is theirs and has not failed.
  void Seek(const std::string& host, std::uint16_t port);

  std::string host_;
  std::uint16_t port_ = 0;
  transport::HostLookup lookup_;
};

}  // namespace corvane::resolver
