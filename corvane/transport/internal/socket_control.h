#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/automation/event_pump.h"
#include "corvane/automation/value.h"

namespace corvane::transport {

inline constexpr int kTcp = 0;
inline constexpr int kUdp = 1;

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

// One UDP endpoint or one TCP connection over a non-blocking POSIX socket. It belongs to the
// thread that created it: readiness is watched by that thread's event pump, and the data-arrival
// handler runs only inside that thread's PumpEvents(), one event at a time.
class SocketControl final : public automation::EventSource {
 public:
  using DataArrival = std::function<void(std::int32_t bytes_total)>;

  SocketControl();
  ~SocketControl() override;
  SocketControl(const SocketControl&) = delete;
  SocketControl& operator=(const SocketControl&) = delete;

  // 0 TCP, 1 UDP. Changing it closes whatever socket is open.
  void Protocol(int protocol);
  int Protocol() const noexcept { return protocol_; }

  // UDP: opens the socket bound to this local port on every local address (state 1); 0 lets the
  // system choose, and LocalPort() then tells which. A port in use raises an error.
  void Bind(std::int32_t local_port);
  std::int32_t LocalPort() const noexcept { return local_port_; }

  void RemoteHost(std::string host) { remote_host_ = std::move(host); }
  const std::string& RemoteHost() const noexcept { return remote_host_; }
  void RemotePort(std::int32_t port) { remote_port_ = port; }
  std::int32_t RemotePort() const noexcept { return remote_port_; }

  // UDP: one datagram to RemoteHost:RemotePort (opening an unbound socket first). TCP: appended to
  // the stream; what the kernel does not take at once is queued and written as the socket drains.
  // Text goes out one byte per character; other values go out as their text form.
  void SendData(const Value& data);

  // TCP: starts connecting and returns at once. The state is 6 while connecting and becomes 7
  // when the connection is up, inside a later PumpEvents(); 9 when it fails. Whatever the control
  // had open before is closed first. A host that does not resolve raises at once.
  void Connect(std::string host, std::int32_t port);

  // 7 while connected. Once the peer has closed: 8 after the data it sent has been announced.
  int State() const noexcept { return state_; }

  // Ends the connection or releases the endpoint; the state becomes 0. Safe in any state. Data
  // already received stays readable through GetData().
  void Close();

  // UDP: exactly one datagram, the one announced by the last data-arrival event (empty when there
  // is none). TCP: everything received and not yet read. Nothing is handed out twice.
  std::string GetData();

  // The address (dotted IPv4, or IPv6 text) and port of the sender of the last datagram read.
  const std::string& RemoteHostIP() const noexcept { return sender_address_; }
  std::int32_t SenderPort() const noexcept { return sender_port_; }

  void OnDataArrival(DataArrival handler) { on_data_arrival_ = std::move(handler); }

  // Resolves a host name or address text; returns false when it does not resolve.
  static bool ResolveHost(std::string_view host, std::int32_t port, int socktype,
                          sockaddr_storage& out, socklen_t& out_len);
  // The printable address and port of a socket address (IPv4-mapped IPv6 shown as IPv4).
  static std::string AddressText(const sockaddr_storage& addr);
  static std::int32_t AddressPort(const sockaddr_storage& addr);

  // automation::EventSource
  int PollFd() const override;
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  // Opens a fresh non-blocking socket of the protocol's type: 0, or the system error.
  int OpenSocket(int family);
  // Opens a socket of the family and binds it; 0, or the system error (the socket then closed).
  int OpenAndBind(int family, const sockaddr* local, socklen_t local_len);
  // Closes the descriptor (if any) and forgets the write queue; the state is left to the caller.
  void CloseSocket();
  void FinishConnect();
  void FlushWrites();
  void ReceiveStream();
  void ReceiveDatagram();
  // Raises the data-arrival event. False when the handler destroyed this control or closed or
  // reopened its socket: the caller must then leave at once.
  bool RaiseDataArrival(std::size_t bytes_total);
  void CheckPort(std::int32_t port) const;
  void ResolveRemote(std::int32_t port, int socktype, sockaddr_storage& out,
                     socklen_t& out_len) const;

  automation::EventPump* pump_;  // the pump of the creating thread
  int protocol_ = kTcp;
  int fd_ = -1;
  int family_ = AF_UNSPEC;
  int state_ = state::kClosed;
  // Changes with every socket opened or closed, so a handler's Close() or reconnect is noticed.
  std::uint64_t generation_ = 0;
  std::int32_t local_port_ = 0;
  std::string remote_host_;
  std::int32_t remote_port_ = 0;
  std::string received_;  // TCP: received and not yet read
  std::string datagram_;  // UDP: the datagram announced by the last event
  // UDP: room for the largest datagram, allocated once; each datagram is copied out at its own
  // size, so a kept answer does not pin the whole buffer.
  std::string receive_buffer_;
  bool datagram_ready_ = false;
  std::string pending_write_;     // TCP: accepted by SendData, not yet taken by the kernel
  std::size_t pending_sent_ = 0;  // bytes at the front of pending_write_ already written
  std::string sender_address_;
  std::int32_t sender_port_ = 0;
  DataArrival on_data_arrival_;
  // Cleared by the destructor; a handler call holds a copy to learn whether it outlived us.
  std::shared_ptr<bool> alive_;
};

}  // namespace corvane::transport
