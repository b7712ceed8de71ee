#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "corvane/automation/event_pump.h"

namespace corvane::transport {

// Connection states, in the familiar socket-control numbering.
namespace state {
inline constexpr int kClosed = 0;
inline constexpr int kOpen = 1;
inline constexpr int kListening = 2;
inline constexpr int kConnectionPending = 3;
inline constexpr int kResolvingHost = 4;
inline constexpr int kHostResolved = 5;
inline constexpr int kConnecting = 6;
inline constexpr int kConnected = 7;
inline constexpr int kClosing = 8;
inline constexpr int kError = 9;
}  // namespace state

// What the UDP endpoint and the TCP stream share: one non-blocking descriptor, its registration
// with the event pump of the creating thread, the state, and the data-arrival event. A socket
// belongs to the thread that created it: readiness is watched by that thread's pump, and the
// handler runs only inside that thread's PumpEvents(), one event at a time.
//
// The pump reads PollFd() and PollEvents() again after each OnReady; what changes them outside
// it tells the pump here: opening and closing the descriptor (the pump stops watching it before
// it is closed) and every change of the state do so themselves. A derived class whose wanted
// events change otherwise (a send that leaves bytes queued) calls WatchChanged().
class SocketCore : public automation::EventSource {
 public:
  using DataArrival = std::function<void(std::int32_t bytes_total)>;

  SocketCore(const SocketCore&) = delete;
  SocketCore& operator=(const SocketCore&) = delete;

  int State() const noexcept { return state_; }
  void OnDataArrival(DataArrival handler) { on_data_arrival_ = std::move(handler); }

  // automation::EventSource
  int PollFd() const override { return fd_; }

 protected:
  SocketCore();
  ~SocketCore() override;

  // Opens a fresh non-blocking socket (closing the one before): 0, or the system error.
  int OpenSocket(int family, int type);
  // Closes the descriptor, if any; the state is left to the caller.
  void CloseSocket();
  // Raises kInvalidArgument for a port outside 0-65535.
  static void CheckPort(std::int32_t port);
  // Raises the data-arrival event. False when the handler destroyed this socket or closed or
  // reopened it: the caller must then leave at once.
  bool RaiseDataArrival(std::size_t bytes_total);
  // Changes with every socket opened or closed, so a handler's Close() or reconnect is noticed.
  std::uint64_t Generation() const noexcept { return generation_; }
  // Cleared by the destructor: a copy held across a handler call tells whether we outlived it.
  const std::shared_ptr<bool>& Alive() const noexcept { return alive_; }
  // What this socket waits for may have changed: the pump reads it again before it next waits.
  void WatchChanged() noexcept { pump_->Changed(this); }

  // The descriptor, -1 when there is none: read-only outside OpenSocket and CloseSocket, which
  // keep the pump informed.
  class Descriptor {
   public:
    operator int() const noexcept { return value_; }

   private:
    friend class SocketCore;
    int value_ = -1;
  };
  // The state (see `state`), set like a number; each change tells the pump.
  class StateField {
   public:
    explicit StateField(SocketCore& core) noexcept : core_(core) {}
    StateField(const StateField&) = delete;
    StateField& operator=(const StateField&) = delete;
    StateField& operator=(int state) noexcept {
      value_ = state;
      core_.WatchChanged();
      return *this;
    }
    operator int() const noexcept { return value_; }

   private:
    SocketCore& core_;
    int value_ = state::kClosed;
  };

  Descriptor fd_;
  int family_ = AF_UNSPEC;
  StateField state_{*this};

 private:
  automation::EventPump* pump_;  // the pump of the creating thread
  std::uint64_t generation_ = 0;
  DataArrival on_data_arrival_;
  std::shared_ptr<bool> alive_;
};

}  // namespace corvane::transport
