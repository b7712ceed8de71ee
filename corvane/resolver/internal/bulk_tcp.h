#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/automation/event_pump.h"
#include "corvane/resolver/internal/tcp_framing.h"

namespace corvane::resolver {

class BulkTcp;

// What a TCP exchange reports when it ends.
class BulkTcpSink {
 public:
  // `answer`: the message that passed the answer checks (valid during the call), or empty when
  // none came; then `system_error` tells why when the system said (ECONNREFUSED ...), else 0.
  virtual void OnTcpEnded(BulkTcp& exchange, std::string_view answer, int system_error) = 0;

 protected:
  ~BulkTcpSink() = default;
};

// One query over TCP (RFC 7766) for a bulk resolver, driven by this thread's event pump without
// ever waiting on it, so that a truncated answer holds up no other query: connect, send the
// query behind its length, read framed messages until one passes the answer checks. Its
// deadline is the resolver's to keep (Close() ends it).
class BulkTcp final : public automation::EventSource {
 public:
  explicit BulkTcp(BulkTcpSink& sink);
  ~BulkTcp() override;
  BulkTcp(const BulkTcp&) = delete;
  BulkTcp& operator=(const BulkTcp&) = delete;

  // Starts the exchange: 0, or the system error that stopped it at once (nothing is reported
  // then).
  int Start(const sockaddr_storage& server, socklen_t length, std::string_view query);
  // Ends the exchange without a report; safe when none runs.
  void Close() noexcept;
  bool Running() const noexcept { return fd_ >= 0; }

  // The owner's number for this object.
  std::uint32_t tag = 0;

  // automation::EventSource
  int PollFd() const override { return fd_; }
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  void Write();
  void Read();
  void End(std::string_view answer, int system_error);

  BulkTcpSink& sink_;
  automation::EventPump& pump_;
  int fd_ = -1;
  bool connected_ = false;
  std::string framed_query_;
  std::size_t written_ = 0;
  // The header and question the answer is checked against.
  std::string checked_;
  FrameReader reader_;
  std::string incoming_;
};

}  // namespace corvane::resolver
