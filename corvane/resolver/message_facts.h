#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/automation/export.h"

// What a whole DNS message says about itself: its header's fields and flags, the full response
// code, its EDNS facts and its question. Every front (the command's lines and JSON, the batch
// lines, Python) tells a message's status from here, so one message has one status everywhere.
// Reading never fails and never reads past the end: a message too short or malformed gives what
// could be read (see each field).
namespace corvane {

struct CORVANE_EXPORT MessageEdns {
  std::uint8_t version = 0;         // EDNS version (0)
  std::uint16_t udp_size = 0;       // the sender's UDP payload size (the OPT record's CLASS)
  bool dnssec_ok = false;           // the DO bit
  std::uint8_t extended_rcode = 0;  // the upper eight bits of the RCODE (the TTL's first byte)
};

struct CORVANE_EXPORT MessageQuestion {
  std::size_t name_at = 12;  // where its name starts in the message (the names' walk reads it)
  std::size_t name_end = 0;  // where its name ends, TYPE and CLASS following
  std::uint16_t type = 0;
  std::uint16_t klass = 0;
};

struct CORVANE_EXPORT MessageFacts {
  // The header is whole (12 bytes); without it every field below is 0 or false.
  bool has_header = false;
  std::uint16_t id = 0;
  bool qr = false, aa = false, tc = false, rd = false, ra = false, z = false, ad = false,
       cd = false;
  std::uint8_t opcode = 0;
  std::uint8_t header_rcode = 0;  // the header's four bits
  // The full RCODE: the OPT record's eight extended bits above the header's four (RFC 6891
  // 6.1.3), or the header's alone without an OPT record: 0-4095.
  std::uint16_t rcode = 0;
  std::uint16_t qdcount = 0, ancount = 0, nscount = 0, arcount = 0;
  // The OPT record of the additional section (the first, should there be more). Nothing when
  // there is none, or when a record before it cannot be stepped over.
  std::optional<MessageEdns> edns;
  // The first question, when it is whole.
  std::optional<MessageQuestion> question;
  // Every question and record the counts announce could be stepped over.
  bool sections_whole = false;
};

CORVANE_EXPORT MessageFacts ReadMessageFacts(std::string_view message) noexcept;
// The header's facts alone, where nothing else is wanted (TC of every answer, say): the sections
// are not walked, so `rcode` holds the header's four bits and `edns` and `question` are empty.
CORVANE_EXPORT MessageFacts ReadHeaderFacts(std::string_view message) noexcept;

// Whether the full RCODE is FORMERR or NOTIMP: how a server without EDNS answers a query with an
// OPT record (RFC 6891 7), which is then asked again without it.
CORVANE_EXPORT bool RefusesEdns(const MessageFacts& facts) noexcept;

}  // namespace corvane
