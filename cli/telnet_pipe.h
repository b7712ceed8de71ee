#pragma once

#include <unistd.h>

#include <cstddef>
#include <optional>

#include "corvane/automation/error.h"
#include "corvane/automation/event_pump.h"
#include "corvane/telnet/telnet.h"

namespace corvane::cli {

// Standard input into a connection, as nc(1) sends it: whatever can be read is sent as it comes,
// bytes unchanged (with `crlf`, each LF not already after a CR goes as CR LF, as `nc -C` sends
// it), and the end of the input ends the sending half of the connection (`nc -N`). The event
// pump watches the input beside the connection, so a wait for either costs no CPU; while the
// connection holds more than kMostQueued bytes not yet taken by the peer, the input is not read,
// so a peer that does not read holds the input back instead of filling memory.
class InputToConnection final : public automation::EventSource {
 public:
  static constexpr std::size_t kMostQueued = std::size_t{1} << 20;
  static constexpr std::size_t kReadSize = std::size_t{64} << 10;

  InputToConnection(Telnet& telnet, bool crlf, int fd = STDIN_FILENO);
  ~InputToConnection() override;
  InputToConnection(const InputToConnection&) = delete;
  InputToConnection& operator=(const InputToConnection&) = delete;

  // The input has ended (or could not be read, or the connection no longer takes it).
  bool Ended() const noexcept { return ended_; }
  // Raises, outside the pump, what the library raised when a send failed inside it.
  void RaiseFailure() const;
  // What the input waits for may have changed (the connection's queue drained): the pump reads
  // it again.
  void Refresh() noexcept;

  // automation::EventSource
  int PollFd() const override;
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  void End() noexcept;

  Telnet& telnet_;
  const bool crlf_;
  const int fd_;
  bool ended_ = false;
  bool after_cr_ = false;  // the last byte sent was a CR
  std::optional<Error> failure_;
};

}  // namespace corvane::cli
