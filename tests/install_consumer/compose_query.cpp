// Composes a DNS query with the installed library and prints its bytes in hex.
#include <corvane/corvane.h>

// The umbrella header keeps the system's networking headers to the library itself.
#if defined(_SYS_SOCKET_H) || defined(_NETINET_IN_H) || defined(_ARPA_INET_H) || \
    defined(_NETDB_H) || defined(_SYS_POLL_H)
#error "corvane.h pulls in a system networking header"
#endif

#include <cstdio>

int main() {
  corvane::NS_MessageHeader header;
  header.ID(4660);
  header.RD(1);
  header.QDCOUNT(1);
  corvane::NS_Question question;
  question.QNAME("ab.cde");
  question.QTYPE(1);
  question.QCLASS(1);
  const std::string wire = header.Raw() + question.Raw();
  for (std::size_t i = 0; i < wire.size(); ++i) {
    std::printf(i ? " %02x" : "%02x", static_cast<unsigned char>(wire[i]));
  }
  std::printf("\n");
  return wire.size() == 24 ? 0 : 1;
}
