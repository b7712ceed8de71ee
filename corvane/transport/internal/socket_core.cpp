#include "corvane/transport/internal/socket_core.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <limits>

#include "corvane/transport/errors.h"
#include "corvane/transport/internal/address.h"

namespace corvane::transport {

namespace {

std::int32_t ClampToInt32(std::size_t n) {
  return static_cast<std::int32_t>(
      std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

SocketCore::SocketCore()
    : pump_(&automation::EventPump::ThisThread()), alive_(std::make_shared<bool>(true)) {
  pump_->Add(this);
}

SocketCore::~SocketCore() {
  *alive_ = false;
  CloseSocket();
  // Last: the pump of a thread that has ended goes with its last source.
  pump_->Remove(this);
}

int SocketCore::OpenSocket(int family, int type) {
  CloseSocket();
  const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  fd_.value_ = fd;
  family_ = family;
  ++generation_;
  pump_->Changed(this);
  return 0;
}

void SocketCore::CloseSocket() {
  if (fd_ >= 0) {
    // Before the close: the number may belong to another socket right after it.
    pump_->Closing(this);
    ::close(fd_);
    ++generation_;
  }
  fd_.value_ = -1;
  family_ = AF_UNSPEC;
}

void SocketCore::CheckPort(std::int32_t port) {
  if (port < 0 || port > kMaxPort) errors::Raise(errors::socket::kInvalidArgument);
}

bool SocketCore::RaiseDataArrival(std::size_t bytes_total) {
  if (!on_data_arrival_) return true;
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  // A copy: the handler may replace the handler or destroy this socket while it runs.
  const DataArrival handler = on_data_arrival_;
  handler(ClampToInt32(bytes_total));
  return *alive && generation == generation_;
}

}  // namespace corvane::transport
