/*
 * Turns host text and a port into a socket address, and socket addresses into text, a port number
 * or a comparable key. ParseHost tries inet_pton on a stack copy, then getaddrinfo limited to
 * numeric forms; when it answers kName, LookUpName makes the same getaddrinfo call with name
 * services allowed. Both fill their result through Store, so the output address and length are
 * written only on success. The functions share no state.
 */
#include "corvane/transport/internal/address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace corvane::transport {

namespace {

// A zero byte would end the name early in the C calls that read it, so a host holding one is
// refused. Ports 0 and 65535 both pass.
bool Usable(std::string_view host, std::int32_t port) noexcept {
  return !host.empty() && host.find('\0') == std::string_view::npos && port >= 0 &&
         port <= kMaxPort;
}

// Copies the address a name service chose into `out`, with the port set.
void Store(const sockaddr* address, socklen_t length, std::int32_t port, sockaddr_storage& out,
           socklen_t& out_len) {
  out = sockaddr_storage{};
  std::memcpy(&out, address, length);
  out_len = length;
  // Both families hold the port in network order: port 80 is stored as the bytes 0x00 0x50.
  const auto net_port = htons(static_cast<std::uint16_t>(port));
  if (out.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&out)->sin_port = net_port;
  } else {
    reinterpret_cast<sockaddr_in6*>(&out)->sin6_port = net_port;
  }
}

// One getaddrinfo() call, its chosen address stored; false when nothing usable came back.
bool AskSystem(const char* name, int flags, std::int32_t port, int socktype, sockaddr_storage& out,
               socklen_t& out_len, int& status) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  status = ::getaddrinfo(name, nullptr, &hints, &list);
  if (status != 0 || list == nullptr) return false;
  // IPv4 first: a name such as "localhost" often lists ::1 first while its servers listen on
  // 127.0.0.1 only.
  const addrinfo* chosen = nullptr;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
    // The first IPv6 entry is kept as a fallback while the loop goes on looking for an IPv4 one.
    if (a->ai_family == AF_INET6 && chosen == nullptr) chosen = a;
  }
  // Store copies the address, so it has to run before freeaddrinfo releases the list.
  if (chosen != nullptr) Store(chosen->ai_addr, chosen->ai_addrlen, port, out, out_len);
  ::freeaddrinfo(list);
  return chosen != nullptr;
}

}  // namespace

HostForm ParseHost(std::string_view host, std::int32_t port, int socktype, sockaddr_storage& out,
                   socklen_t& out_len) {
  if (!Usable(host, port)) return HostForm::kUnusable;
  // The forms nearly every caller writes, parsed in place.
  char text[INET6_ADDRSTRLEN + 1];
  // Strictly shorter, so the terminating zero fits; longer text goes straight to the system's
  // parser.
  if (host.size() < sizeof text) {
    std::memcpy(text, host.data(), host.size());
    text[host.size()] = '\0';
    sockaddr_in v4{};
    if (::inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
      v4.sin_family = AF_INET;
      Store(reinterpret_cast<const sockaddr*>(&v4), sizeof v4, port, out, out_len);
      return HostForm::kAddress;
    }
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
      v6.sin6_family = AF_INET6;
      Store(reinterpret_cast<const sockaddr*>(&v6), sizeof v6, port, out, out_len);
      return HostForm::kAddress;
    }
  }
  // The rarer numeric forms, read as the system reads them; AI_NUMERICHOST keeps the call from
  // asking any name service.
  const std::string name(host);
  int status = 0;
  if (AskSystem(name.c_str(), AI_NUMERICHOST, port, socktype, out, out_len, status)) {
    return HostForm::kAddress;
  }
  // With AI_NUMERICHOST, EAI_NONAME means the text is not numeric and so may be a name. Any other
  // failure, or a list with neither an IPv4 nor an IPv6 entry (status 0), counts as unusable.
  return status == EAI_NONAME ? HostForm::kName : HostForm::kUnusable;
}

bool LookUpName(const char* name, std::int32_t port, int socktype, sockaddr_storage& out,
                socklen_t& out_len) {
  int status = 0;
  return AskSystem(name, 0, port, socktype, out, out_len, status);
}

std::string AddressText(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
  }
  // Still empty for an address of another family.
  return text;
}

std::int32_t AddressPort(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  }
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  }
  return 0;
}

sockaddr_in6 MapToIPv6(const sockaddr_in& v4) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  // Port and address are copied without swapping, since both structures hold them in network
  // order.
  v6.sin6_port = v4.sin_port;
  v6.sin6_addr.s6_addr[10] = 0xff;
  v6.sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&v6.sin6_addr.s6_addr[12], &v4.sin_addr, sizeof v4.sin_addr);
  return v6;
}

PeerKey KeyOf(const sockaddr_storage& addr) noexcept {
  PeerKey key{};
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    key[10] = 0xff;
    key[11] = 0xff;
    std::memcpy(&key[12], &v4.sin_addr, 4);
    // Already most significant byte first: port 53 becomes 0x00 0x35 at indexes 16 and 17.
    std::memcpy(&key[16], &v4.sin_port, 2);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    std::memcpy(&key[0], &v6.sin6_addr, 16);
    std::memcpy(&key[16], &v6.sin6_port, 2);
  }
  return key;
}

}  // namespace corvane::transport
