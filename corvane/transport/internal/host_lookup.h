#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "corvane/automation/event_pump.h"

namespace corvane::transport {

// Where a lookup stands.
enum class LookupState {
  kIdle,      // nothing asked, or the last lookup abandoned
  kPending,   // a name is being looked up
  kResolved,  // Address() holds the answer
  kNotFound,  // the host does not resolve
};

// Turns a host text into a socket address without holding up its thread, so that a wait with a
// timeout can end on time while a name service is slow, and the thread's other events go on.
//
// A literal address (or a host that can never resolve) is settled at once by Start, on the
// calling thread, with no thread and no allocation. A name is looked up by a thread of its own,
// which hands the address back through the event pump of the thread that called Start: the
// lookup settles inside that thread's PumpEvents().
//
// A lookup abandoned before it settles (Abandon, a new Start, destruction) is forgotten at once.
// The system's lookup cannot be interrupted, so its thread runs on to the end, holding its own
// copy of the name and its own result, and frees them when it ends; it never touches this object
// again. Like a socket, a lookup belongs to the thread that created it.
class HostLookup final : public automation::EventSource {
 public:
  HostLookup() = default;
  ~HostLookup() override;
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // Starts looking up `host` for a socket of `socktype` (SOCK_STREAM, SOCK_DGRAM), abandoning
  // any lookup under way first. The address found carries `port`. An empty host, one holding a
  // zero byte, or a port outside 0-65535 is kNotFound at once. Raises the socket error of the
  // system (kTooManyOpenSockets, kNoBufferSpace) when a lookup thread cannot be had.
  void Start(std::string_view host, std::int32_t port, int socktype);
  // Forgets the lookup; the state becomes kIdle. Safe in any state.
  void Abandon() noexcept;

  LookupState State() const noexcept { return state_; }
  // The address found, when State() is kResolved.
  const sockaddr_storage& Address() const noexcept { return address_; }
  socklen_t AddressLength() const noexcept { return address_length_; }

  // Called, inside PumpEvents() on the owning thread, when a pending lookup settles (not when
  // Start settles it at once). The handler may start another lookup or destroy this object.
  void OnSettled(std::function<void()> handler) { on_settled_ = std::move(handler); }

  // automation::EventSource
  int PollFd() const override;
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  struct Job;

  LookupState state_ = LookupState::kIdle;
  sockaddr_storage address_{};
  socklen_t address_length_ = 0;
  // The name being looked up, shared with its thread; set only while pending.
  std::shared_ptr<Job> job_;
  // The pump of the thread that started the pending lookup; it watches the job's signal.
  automation::EventPump* pump_ = nullptr;
  std::function<void()> on_settled_;
};

}  // namespace corvane::transport
