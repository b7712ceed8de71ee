#include "corvane/transport/internal/batch_udp_socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corvane/automation/internal/random_block.h"

namespace corvane::transport {

namespace {

// Room for the largest UDP payload, and one byte more, so a read never cuts one silently.
constexpr std::size_t kDatagramRoom = 65536;
// The most batches one readiness reads before the pump serves its other sources: a flood in the
// server's name cannot hold the thread here; what is left is read at the next pass.
constexpr int kBatchesPerReadiness = 16;
// Every port an unprivileged program may bind.
constexpr std::uint32_t kFirstLocalPort = 1024, kLastLocalPort = 65535;
// The most batches Discard() reads: more than a full queue holds, so it empties any; a connected
// socket's queue refills only from its server, so past the bound a flood cannot hold it there.
constexpr int kMostDiscardedBatches = 16384;

}  // namespace

BatchReceiveBuffers::BatchReceiveBuffers(unsigned datagrams)
    : count_(datagrams < 1            ? 1
             : datagrams > kDatagrams ? kDatagrams
                                      : datagrams),
      buffers_(std::make_unique_for_overwrite<char[]>(count_ * kDatagramRoom)),
      headers_(std::make_unique<mmsghdr[]>(count_)),
      vectors_(std::make_unique<iovec[]>(count_)),
      senders_(std::make_unique<sockaddr_storage[]>(count_)) {
  for (unsigned i = 0; i < count_; ++i) {
    vectors_[i].iov_base = buffers_.get() + i * kDatagramRoom;
    vectors_[i].iov_len = kDatagramRoom;
  }
}

BatchReceiveBuffers::~BatchReceiveBuffers() = default;

BatchUdpSocket::BatchUdpSocket(BatchUdpSink& sink, BatchReceiveBuffers& batch, int receive_buffer)
    : sink_(sink),
      batch_(batch),
      pump_(automation::EventPump::ThisThread()),
      receive_buffer_(receive_buffer) {}

BatchUdpSocket::~BatchUdpSocket() { Close(); }

int BatchUdpSocket::Open(const sockaddr_storage& server, socklen_t length,
                         automation::RandomBlock& random, int bind_attempts) {
  if (const int error = Bind(server.ss_family, random, bind_attempts); error != 0) return error;
  if (const int error = Connect(server, length); error != 0) {
    Close();
    return error;
  }
  return 0;
}

int BatchUdpSocket::Bind(int family, automation::RandomBlock& random, int bind_attempts) {
  Close();
  const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receive_buffer_, sizeof receive_buffer_) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_, sizeof receive_buffer_);
  }
  // The port is never left to the system's choice, which is easier to guess; a taken one is
  // drawn again.
  int error = EADDRINUSE;
  std::uint16_t port = 0;
  for (int attempt = 0; attempt < bind_attempts && error == EADDRINUSE; ++attempt) {
    port = static_cast<std::uint16_t>(kFirstLocalPort +
                                      random.Uniform(kLastLocalPort - kFirstLocalPort + 1));
    sockaddr_storage local{};
    socklen_t local_length = 0;
    if (family == AF_INET6) {
      auto& any6 = reinterpret_cast<sockaddr_in6&>(local);
      any6.sin6_family = AF_INET6;
      any6.sin6_addr = in6addr_any;
      any6.sin6_port = htons(port);
      local_length = sizeof any6;
    } else {
      auto& any4 = reinterpret_cast<sockaddr_in&>(local);
      any4.sin_family = AF_INET;
      any4.sin_addr.s_addr = htonl(INADDR_ANY);
      any4.sin_port = htons(port);
      local_length = sizeof any4;
    }
    error = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), local_length) == 0 ? 0 : errno;
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  fd_ = fd;
  family_ = family;
  local_port_ = port;
  server_ = sockaddr_storage{};
  server_length_ = 0;
  pump_.Add(this);
  return 0;
}

int BatchUdpSocket::Connect(const sockaddr_storage& server, socklen_t length) {
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&server), length) != 0) return errno;
  server_ = server;
  server_length_ = length;
  return 0;
}

void BatchUdpSocket::Discard() noexcept {
  mmsghdr* headers = batch_.headers_.get();
  for (int round = 0; round < kMostDiscardedBatches && fd_ >= 0; ++round) {
    for (unsigned i = 0; i < batch_.count_; ++i) {
      headers[i] = mmsghdr{};
      headers[i].msg_hdr.msg_iov = &batch_.vectors_[i];
      headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = ::recvmmsg(fd_, headers, batch_.count_, MSG_DONTWAIT, nullptr);
    // A notice (ECONNREFUSED ...) is dropped with the rest; the queue behind it is read on.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n == 0) return;
  }
}

void BatchUdpSocket::Close() noexcept {
  if (fd_ < 0) return;
  pump_.Remove(this);
  ::close(fd_);
  fd_ = -1;
  local_port_ = 0;
  server_length_ = 0;
}

BatchUdpSocket::SendOutcome BatchUdpSocket::Send(std::span<const std::string_view> datagrams) {
  SendOutcome outcome;
  if (send_headers_.size() < datagrams.size()) {
    send_headers_.resize(datagrams.size());
    send_vectors_.resize(datagrams.size());
  }
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    // sendmmsg reads the bytes and never writes them.
    send_vectors_[i].iov_base = const_cast<char*>(datagrams[i].data());
    send_vectors_[i].iov_len = datagrams[i].size();
    send_headers_[i] = mmsghdr{};
    send_headers_[i].msg_hdr.msg_iov = &send_vectors_[i];
    send_headers_[i].msg_hdr.msg_iovlen = 1;
  }
  while (outcome.sent < datagrams.size()) {
    const unsigned left = static_cast<unsigned>(datagrams.size() - outcome.sent);
    const int n = ::sendmmsg(fd_, send_headers_.data() + outcome.sent, left, 0);
    if (n > 0) {
      outcome.sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      outcome.error = n < 0 ? errno : EAGAIN;
      break;
    }
  }
  return outcome;
}

short BatchUdpSocket::PollEvents() const { return fd_ >= 0 ? POLLIN : 0; }

bool BatchUdpSocket::FromServer(const sockaddr_storage& sender) const noexcept {
  if (sender.ss_family != server_.ss_family) return false;
  if (sender.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(sender);
    const auto& b = reinterpret_cast<const sockaddr_in&>(server_);
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
  }
  const auto& a = reinterpret_cast<const sockaddr_in6&>(sender);
  const auto& b = reinterpret_cast<const sockaddr_in6&>(server_);
  return a.sin6_port == b.sin6_port &&
         std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
}

void BatchUdpSocket::OnReady(short /*revents*/) {
  end_round_ = false;
  mmsghdr* headers = batch_.headers_.get();
  for (int round = 0; round < kBatchesPerReadiness && fd_ >= 0; ++round) {
    for (unsigned i = 0; i < batch_.count_; ++i) {
      headers[i] = mmsghdr{};
      headers[i].msg_hdr.msg_iov = &batch_.vectors_[i];
      headers[i].msg_hdr.msg_iovlen = 1;
      headers[i].msg_hdr.msg_name = &batch_.senders_[i];
      headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
    }
    const int n = ::recvmmsg(fd_, headers, batch_.count_, MSG_DONTWAIT, nullptr);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // the queue is empty
      // An ICMP notice about a datagram sent from here comes back as the socket's error, once;
      // the datagrams behind it are read by the next round. Only a port unreachable is told:
      // the others (host unreachable and the like, forged as easily) change nothing.
      if (errno == ECONNREFUSED) sink_.OnRefused(*this);
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const msghdr& header = headers[i].msg_hdr;
      // The kernel drops what does not come from the server; the check stays, as cheap as it
      // is. A cut datagram (longer than any buffer) is no answer.
      if ((header.msg_flags & MSG_TRUNC) != 0 || !FromServer(batch_.senders_[i])) continue;
      sink_.OnDatagram(*this, std::string_view(static_cast<const char*>(header.msg_iov->iov_base),
                                               headers[i].msg_len));
      if (fd_ < 0 || end_round_) return;
    }
    // A short batch emptied the queue: the pump reports the socket again when more comes.
    if (static_cast<unsigned>(n) < batch_.count_) return;
  }
}

}  // namespace corvane::transport
