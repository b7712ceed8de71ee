#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/resolver/message_decoder.h"

// Reading a decoded message the way a program that uses every record does: each field through
// its typed accessor, names and addresses as the text the accessors return. The decoding
// benchmark times this beside the same walk over ldns's and libknot's packets.
namespace corvane::bench {

struct FieldsRead {
  std::size_t records = 0;  // the records whose fields were read
  // What was read, added up (numbers, and the lengths of texts), so that none of it can be left
  // out; the peers' walks add up the same, so equal sums show that the same fields were read.
  std::uint64_t sum = 0;
  // The RDLENGTHs, kept apart: the peers hold other lengths (libknot's are after decompression).
  std::uint64_t lengths = 0;
};

// Reads the header's fields, each question's QNAME, QTYPE and QCLASS, and of each record NAME,
// R_TYPE, R_CLASS, TTL, RDLENGTH and every field of its RDATA. A record's type says which class
// its RDATA is; with `checked`, that is confirmed (dynamic_cast) before the data is read, and a
// mismatch raises std::logic_error. The timed walks cast by the type alone, as a program does.
void ReadEveryField(const DecodedMessage& message, FieldsRead& read, bool checked = false);

}  // namespace corvane::bench
