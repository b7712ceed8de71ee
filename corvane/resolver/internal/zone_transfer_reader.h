#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/resolver/zone_transfer.h"

// The byte work of a zone transfer, without a socket: the query, and the judgement of each
// message of the stream that answers it (checked, counted, the closing SOA found), so the rules
// can be tested (and fuzzed) on their own and any connection can feed them.
namespace corvane::resolver {

// The transfer's query: header (`identifier`, RD clear, one question; NSCOUNT 1 for IXFR), the
// question of `wire_zone` (the zone in wire form) with type AXFR or IXFR and `klass`, for IXFR an
// SOA record of the zone with the serial (". . serial 0 0 0 0", TTL 0, as dig writes it), then
// an OPT record when `edns_buffer_size` is not 0 or `dnssec_ok`.
std::string TransferQuery(std::uint16_t identifier, std::string_view wire_zone, std::uint16_t klass,
                          std::optional<std::uint32_t> ixfr_serial, std::uint16_t edns_buffer_size,
                          bool dnssec_ok);

class TransferReader {
 public:
  enum class Verdict {
    kMore,       // taken; the transfer goes on
    kComplete,   // taken; it held the closing SOA
    kRefused,    // taken; an error RCODE ends the transfer (Rcode())
    kMalformed,  // not taken: Reason() says why
  };

  // `query` as TransferQuery wrote it; `ixfr_serial` the serial asked from, for IXFR.
  TransferReader(std::string query, std::optional<std::uint32_t> ixfr_serial);

  Verdict Take(std::string_view message);

  std::size_t Records() const noexcept { return progress_.records; }
  int Rcode() const noexcept { return rcode_; }
  const std::string& Reason() const noexcept { return reason_; }

 private:
  Verdict Malformed(std::string reason);
  // One answer record of type `type` at `data` (its RDATA) in `message`: counts it and says
  // whether it closes the transfer, or fails the message.
  std::optional<Verdict> Record(std::string_view message, std::uint16_t type, std::size_t data,
                                std::size_t data_length);

  // What the messages taken have said; a message that is not taken leaves it as it was.
  struct Progress {
    std::size_t messages = 0;
    std::size_t records = 0;
    std::optional<std::uint32_t> first_serial;  // the zone's SOA serial, from the first record
    bool incremental = false;  // IXFR with a second SOA at the second record: changes follow
    int repeats = 0;           // later SOA records with the first serial, in incremental form
  };
  Verdict Judge(std::string_view message);

  const std::string query_;
  const std::string_view header_and_question_;
  const std::optional<std::uint32_t> ixfr_serial_;
  Progress progress_;
  int rcode_ = 0;
  std::string reason_;
};

}  // namespace corvane::resolver
