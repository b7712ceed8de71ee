#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/automation/error.h"
#include "corvane/automation/value.h"
#include "corvane/transport/internal/host_lookup.h"
#include "corvane/transport/internal/receive_buffer.h"
#include "corvane/transport/internal/socket_core.h"

namespace corvane::transport {

// One TCP connection as a byte stream. States: 0 closed, 4 looking up the host, 6 connecting,
// 7 connected, 8 closing (the peer has closed), 9 error.
class TcpStream final : public SocketCore {
 public:
  TcpStream();

  // The most one delivery reads unless ReadAtMostPerDelivery says otherwise: 16 reads of 64 KiB.
  static constexpr std::size_t kDefaultReadPerDelivery = std::size_t{16} << 16;

  // Starts connecting and returns at once; whatever the stream had open before is closed first.
  // A literal address is connected to at once (state 6). A host name is first looked up without
  // holding up the thread (state 4), and connecting starts inside the PumpEvents() in which the
  // lookup settles. The state becomes 7 when the connection is up, inside a later PumpEvents();
  // 9 when it fails. A host that can never resolve (empty, holding a zero byte) raises
  // kHostNotFound at once; a name that turns out not to resolve ends in state 9 with
  // ConnectFailure() telling so.
  void Connect(std::string host, std::int32_t port);
  // The same for an address already found (its port included): connecting starts at once
  // (state 6), with nothing looked up. RemoteHost() is then its printable form.
  void Connect(const sockaddr_storage& address, socklen_t length);
  // The error that ended the last Connect in the background before a connection was attempted:
  // kHostNotFound for a name that does not resolve, or the system's refusal of a socket. Connect
  // would have raised it, had it been known at once. nullptr otherwise (also while under way, and
  // after a refused or failed connection attempt); cleared by Connect and Close.
  const ErrorCode* ConnectFailure() const noexcept { return connect_failure_; }
  // The system error (errno) with which the last connection attempt or the connection itself
  // failed: ECONNREFUSED for a refused attempt, ECONNRESET for a reset, ... 0 while nothing has
  // failed, and once a new Connect or Close starts afresh.
  int FailureCode() const noexcept { return failure_code_; }
  const std::string& RemoteHost() const noexcept { return remote_host_; }
  std::int32_t RemotePort() const noexcept { return remote_port_; }

  // Appended to the stream; what the kernel does not take at once is queued and written as the
  // socket drains. Text goes out one byte per character; other values as their text form.
  // Raises kWrongProtocolOrState unless connected.
  void SendData(const Value& data);

  // The bytes SendData accepted that the kernel has not taken yet.
  std::size_t QueuedForSending() const noexcept { return pending_write_.size() - pending_sent_; }
  // Ends the sending half once every byte SendData accepted has gone to the kernel (at once when
  // none waits; otherwise when the queue drains, inside a later PumpEvents()): the peer reads the
  // end of the stream, and what it sends is still received. Does nothing unless connected. SendData
  // raises kWrongProtocolOrState from now on, until a new Connect.
  void EndSending();
  bool SendingEnded() const noexcept { return sending_ended_; }

  // Everything received and not yet read. Nothing is handed out twice.
  std::string GetData();
  // A reader that keeps everything it receives in one text lets the stream read straight into
  // it: from now on each delivery appends to `sink` (nullptr: to the stream's own buffer again)
  // just before the data-arrival event, and GetData() has nothing. The sink must outlive the
  // stream or be taken back first; a new connection leaves it as it is.
  void ReceiveInto(ReceiveBuffer* sink) noexcept { sink_ = sink; }
  // The most bytes one delivery reads (at least 1; 1 MiB unless told), so that a reader that
  // empties its sink at every delivery holds no more than that of the stream at once. What is
  // left keeps the socket readable and comes with the next deliveries.
  void ReadAtMostPerDelivery(std::size_t bytes) noexcept {
    read_per_delivery_ = bytes > 0 ? bytes : 1;
  }

  // Ends the connection, or abandons the lookup of its host; the state becomes 0. Safe in any
  // state. Data already received stays readable through GetData(). What SendData accepted and the
  // kernel has not yet taken is lost.
  void Close();
  // Ends the connection as Close() does, after handing every byte that SendData accepted to the
  // peer: the queue is written out, the end of the stream follows it, and the peer's
  // acknowledgement of all of it is awaited, for at most `seconds` in all (0 or less: no wait).
  // No events run meanwhile; what the peer sends meanwhile is read and dropped, since unread data
  // at the close would reset the connection and could cost the peer what it has not yet read.
  void CloseAfterSending(std::int32_t seconds) noexcept;

  // automation::EventSource
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  bool WritesWait() const noexcept { return pending_write_.size() > pending_sent_; }
  // The one send loop: writes bytes from `sent` on until all are written or the kernel would
  // block, advancing `sent`; 0, or the system error that stopped it.
  int Send(std::string_view bytes, std::size_t& sent);
  // Opens a socket for the address the lookup found and starts connecting to it (state 6, or 9
  // when the attempt fails at once): 0, or the system error that refused the socket.
  int StartConnecting(const sockaddr_storage& dest, socklen_t length);
  // State 9, for the system error `error_code`.
  void Fail(int error_code) noexcept;
  // The lookup of a host name has settled: connect, or fail as Connect would have raised.
  void LookupSettled();
  void FinishConnect();
  void FlushWrites();
  void ReceiveStream();
  void DropWrites() noexcept;
  // The end of the stream after the queue, once EndSending asked for it and the queue is empty.
  void ShutDownSendingWhenDrained() noexcept;
  // Reads what the peer has sent and drops it; false once the peer has closed or failed.
  bool DiscardInput() noexcept;
  // Waits for the socket to be ready for `events` for at most `wait`; the poll(2) result bits.
  short AwaitReady(short events, std::chrono::steady_clock::duration wait) noexcept;
  // Where a delivery goes: the reader's sink, or the stream's own buffer.
  ReceiveBuffer& Destination() noexcept { return sink_ != nullptr ? *sink_ : received_; }
  // A scratch buffer for input that is dropped, allocated at the first use and reused.
  char* Chunk();

  std::string remote_host_;
  std::int32_t remote_port_ = 0;
  HostLookup lookup_;
  const ErrorCode* connect_failure_ = nullptr;
  int failure_code_ = 0;
  ReceiveBuffer received_;  // received and not yet read, when no sink takes it
  ReceiveBuffer* sink_ = nullptr;
  std::size_t read_per_delivery_ = kDefaultReadPerDelivery;
  std::unique_ptr<char[]> chunk_;
  std::string pending_write_;     // accepted by SendData, not yet taken by the kernel
  std::size_t pending_sent_ = 0;  // bytes at the front of pending_write_ already written
  bool sending_ended_ = false;    // EndSending was called on this connection
  bool sending_shut_ = false;     // and the end of the stream has gone to the kernel
};

}  // namespace corvane::transport
