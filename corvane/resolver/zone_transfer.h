#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/automation/export.h"

// A zone transfer (AXFR, RFC 5936; IXFR, RFC 1995): a question whose answer is a stream of
// messages over one TCP connection, read until the zone's SOA record closes it. A transfer is
// complete or it is a failure: what a server sent before refusing, closing or going quiet is
// handed back for diagnosis, never as the zone.
namespace corvane::resolver {

struct CORVANE_EXPORT ZoneTransferOptions {
  // The server: a numeric IPv4 or IPv6 address (look a host name up first: ServerAddressOf).
  std::string server{};
  std::uint16_t port = 53;
  // The zone, as dotted text with dig's escapes; one trailing dot is dropped.
  std::string zone{};
  std::uint16_t klass = 1;  // IN
  // IXFR from this serial (the query carries an SOA with it in its authority section, as dig
  // writes it); without one, AXFR.
  std::optional<std::uint32_t> ixfr_serial{};
  // Connecting and the first message, then each further message, must come within this many
  // seconds (1-65535) of the one before, as dig's +time holds for a transfer.
  int timeout_seconds = 5;
  // The most bytes of messages a transfer may bring (the two-byte lengths aside); past it the
  // transfer fails with kTooLarge, so a server that never closes its stream cannot fill memory.
  std::size_t max_bytes = std::size_t{256} << 20;
  // The OPT record's UDP payload size (0: the query carries none), and the DO bit.
  std::uint16_t edns_buffer_size = 1232;
  bool dnssec_ok = false;
};

struct CORVANE_EXPORT ZoneTransferResult {
  enum class Outcome {
    kComplete,     // every message up to the closing SOA came, each passed the checks
    kRefused,      // a message carried an error RCODE (REFUSED, NOTAUTH ...): `rcode`
    kCut,          // the server closed the connection before the closing SOA
    kTimeout,      // connecting, or the next message, took longer than timeout_seconds
    kMalformed,    // a message failed a check: `reason`
    kTooLarge,     // more than max_bytes came before the closing SOA
    kUnreachable,  // no connection: `system_error` (ECONNREFUSED ...)
  };
  Outcome outcome = Outcome::kTimeout;
  // Every message that passed the checks, in the order they came (the refusing one included).
  std::vector<std::string> messages{};
  // The answer records up to the closing SOA (both SOA records counted, as dig counts them),
  // and the bytes of every message taken.
  std::size_t records = 0;
  std::size_t bytes = 0;
  int rcode = 0;         // for kRefused: the full RCODE
  int system_error = 0;  // for kUnreachable and kCut: the errno behind it, or 0
  std::string reason{};  // for kMalformed and kCut: what was wrong, in a few words
};

// Transfers the zone, on this thread's event pump (the thread's other events run meanwhile).
// Raises kInvalidArgument for a server that is no numeric address, a zone that is no name or
// options out of range; how the server behaved is the outcome. Each message is checked: the
// query's identifier, QR set, the query's OPCODE, the first message's question exactly the one
// asked (later ones may carry it or none), every record within the message, the first record an
// SOA, and the closing SOA of an AXFR with the first one's serial.
CORVANE_EXPORT ZoneTransferResult TransferZone(const ZoneTransferOptions& options);

}  // namespace corvane::resolver
