#pragma once

#include <cstdint>
#include <string>

#include "corvane/automation/value.h"
#include "corvane/transport/internal/socket_core.h"

namespace corvane::transport {

// One UDP endpoint: datagrams to a remote host and port, and the datagrams that arrive at the
// local port, each announced by its own data-arrival event. States: 0 closed, 1 open.
class UdpEndpoint final : public SocketCore {
 public:
  UdpEndpoint() = default;

  // Opens the socket bound to this local port on every local address (state 1); 0 lets the
  // system choose, and LocalPort() then tells which. A port in use raises kAddressInUse.
  void Bind(std::int32_t local_port);
  std::int32_t LocalPort() const noexcept { return local_port_; }

  void RemoteHost(std::string host) { remote_host_ = std::move(host); }
  const std::string& RemoteHost() const noexcept { return remote_host_; }
  void RemotePort(std::int32_t port) { remote_port_ = port; }
  std::int32_t RemotePort() const noexcept { return remote_port_; }

  // One datagram to RemoteHost:RemotePort (opening an unbound socket first). Text goes out one
  // byte per character; other values go out as their text form.
  void SendData(const Value& data);

  // Exactly one datagram, the one announced by the last data-arrival event (empty when there is
  // none). Nothing is handed out twice.
  std::string GetData();

  // The address (dotted IPv4, or IPv6 text) and port of the sender of the last datagram read.
  const std::string& RemoteHostIP() const noexcept { return sender_address_; }
  std::int32_t SenderPort() const noexcept { return sender_port_; }

  // Releases the endpoint; the state becomes 0. Safe in any state.
  void Close();

  // automation::EventSource
  short PollEvents() const override;
  void OnReady(short revents) override;

 private:
  // Opens a socket of the family (dual-stack for IPv6): 0, or the system error.
  int Open(int family);
  // Opens a socket of the family and binds it; 0, or the system error (the socket then closed).
  int OpenAndBind(int family, const sockaddr* local, socklen_t local_len);
  void ReceiveDatagram();

  std::int32_t local_port_ = 0;
  std::string remote_host_;
  std::int32_t remote_port_ = 0;
  std::string datagram_;  // the datagram announced by the last event
  bool datagram_ready_ = false;
  // Room for the largest datagram, allocated once; each datagram is copied out at its own size,
  // so a kept answer does not pin the whole buffer.
  std::string receive_buffer_;
  std::string sender_address_;
  std::int32_t sender_port_ = 0;
};

}  // namespace corvane::transport
