#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/automation/value.h"
#include "corvane/transport/internal/address.h"
#include "corvane/transport/internal/socket_core.h"

namespace corvane::transport {

// One UDP endpoint: datagrams to a remote host and port, and the datagrams that arrive at the
// local port, each announced by its own data-arrival event. States: 0 closed, 1 open.
//
// Whatever arrives is read as it comes, several datagrams per readiness, into one buffer that
// is reused, and the socket's receive buffer is enlarged at binding, so a burst of junk neither
// costs an allocation per datagram nor pushes the datagram that matters out of the queue.
//
// A connected endpoint (Connect) hears its remote host and port alone: the kernel drops what
// anybody else sends. It also learns of ICMP notices about what it sent (a port unreachable
// comes back as ECONNREFUSED on the next read); reading passes over them, so such a notice never
// stops the datagrams behind it, and notes a refusal for a caller that wants to know
// (PeerRefused).
class UdpEndpoint final : public SocketCore {
 public:
  UdpEndpoint() = default;

  // Opens a fresh socket (closing the one before, unconnected) bound to this local port on every
  // local address (state 1); 0 lets the system choose, and LocalPort() then tells which. A port
  // in use raises kAddressInUse.
  void Bind(std::int32_t local_port);
  std::int32_t LocalPort() const noexcept { return local_port_; }

  // The remote host is a literal address (dotted IPv4, IPv6 text, or another numeric form the
  // system reads), parsed at the first send or Connect after it or the port changes. A host name
  // is never looked up here, as that would hold up the thread for as long as the name service
  // takes: it is looked up beforehand (HostLookup) and its address handed over with
  // RemoteAddress. Given here, a name fails at the send or Connect with kHostNotFound.
  void RemoteHost(std::string host);
  const std::string& RemoteHost() const noexcept { return remote_host_; }
  void RemotePort(std::int32_t port);
  std::int32_t RemotePort() const noexcept { return remote_port_; }
  // Aims the endpoint at an address already found, its port included: sending and connecting
  // take it as it is until RemoteHost or RemotePort aims the endpoint anew. RemoteHost() is then
  // empty, RemotePort() the address's port.
  void RemoteAddress(const sockaddr_storage& address, socklen_t length);
  // Takes another endpoint's remote host and port, and the address they resolved to, so that
  // this one need not resolve them again.
  void AimLike(const UdpEndpoint& other);

  // Connects the socket (opening an unbound one first) to RemoteHost:RemotePort: from now on
  // only datagrams from there arrive, and sends go there. Raises what parsing the host or
  // connecting raises (kHostNotFound, kAddressFamilyNotSupported for an IPv6 host on an
  // IPv4-only system).
  void Connect();
  // Whether the socket is connected to the current RemoteHost:RemotePort.
  bool Connected() const noexcept;

  // Reads and drops, without events, every datagram (and ICMP notice) waiting in the socket's
  // queue: what came before now is for nobody. Returns how many datagrams it dropped.
  std::size_t DiscardQueued();

  // One datagram to RemoteHost:RemotePort (opening an unbound socket first; a connected one
  // follows a change of RemoteHost or RemotePort by connecting anew). Text goes out one byte per
  // character; other values go out as their text form. An ICMP notice about an earlier datagram,
  // which a connected socket reports at a send instead of sending, does not stop this one.
  void SendData(const Value& data);
  void Send(std::string_view bytes);

  // Exactly one datagram, the one announced by the last data-arrival event (empty when there is
  // none). Nothing is handed out twice.
  std::string GetData();
  // The same datagram in place, without taking it: valid until the handler returns, and empty
  // once GetData() has taken it. For handlers that drop most of what arrives.
  std::string_view PeekData() const noexcept;

  // Called from a data-arrival handler: this round of reads ends once the handler returns. What
  // else is queued stays for the next readiness (the socket is still ready then), so a handler
  // that has what it was waiting for costs no further read that only finds the queue empty.
  void EndReadingRound() noexcept { end_round_ = true; }

  // Whether a read since the socket was last connected or its queue discarded met the remote
  // port's refusal (ECONNREFUSED: an ICMP port unreachable for a datagram sent since). No event
  // is raised for it; a waiting caller tests it between pumps, and one that does not care reads
  // on past it as before.
  bool PeerRefused() const noexcept { return peer_refused_; }

  // The address (dotted IPv4, or IPv6 text) and port of the sender of the last datagram read.
  const std::string& RemoteHostIP() const;
  std::int32_t SenderPort() const noexcept;
  // The same in binary, and the address the socket is connected to or last sent a datagram to.
  const PeerKey& SenderKey() const noexcept { return sender_key_; }
  const PeerKey& RemoteKey() const noexcept { return remote_key_; }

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
  // Opens an unbound socket, dual-stack where the system has IPv6, unless one is open.
  void EnsureOpen();
  // Parses RemoteHost:RemotePort into the remote address unless that is done since they last
  // changed.
  void ResolveRemote();
  // The resolved remote address in the form this socket's family takes.
  socklen_t Destination(sockaddr_storage& dest) const;
  // Notes the port the system chose, for a socket it bound at a send or connect.
  void LearnLocalPort();
  void ReceiveDatagram();

  std::int32_t local_port_ = 0;
  std::string remote_host_;
  std::int32_t remote_port_ = 0;
  // remote_host_:remote_port_ parsed, or the address handed to RemoteAddress, when resolved_ is
  // set.
  sockaddr_storage remote_{};
  socklen_t remote_length_ = 0;
  bool resolved_ = false;
  // Whether the socket has been connected, and to which address: remote_ may have been aimed
  // elsewhere since.
  bool connected_ = false;
  PeerKey connected_key_{};
  PeerKey remote_key_{};
  // Room for the largest datagram, allocated once; the datagram announced by the last event
  // lies at its front until taken, and is copied out at its own size.
  std::string receive_buffer_;
  std::size_t datagram_size_ = 0;
  bool datagram_ready_ = false;
  bool end_round_ = false;
  bool peer_refused_ = false;
  sockaddr_storage sender_{};
  PeerKey sender_key_{};
  // The printable sender, formed only when asked for.
  mutable std::string sender_address_;
  mutable bool sender_address_formed_ = false;
};

}  // namespace corvane::transport
