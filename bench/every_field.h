#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/resolver/message_decoder.h"

// Reading a decoded message the way a program that uses every record does: each field through
// its typed accessor, names and addresses as text. The decoding benchmark times this beside the
// same walk over ldns's and libknot's packets (bench/peers), which add up what they read alike.
namespace corvane::bench {

// How the benchmark decodes: every record kept, whatever its type, as the peers keep them.
inline constexpr DecodeOptions kEveryType{.all_types = true};

struct FieldsRead {
  std::size_t records = 0;  // the records whose fields were read
  // What was read, added up (numbers, and the lengths of texts), so that none of it can be left
  // out; the peers' walks add up the same, so equal sums show that the same fields were read.
  std::uint64_t sum = 0;
  std::uint64_t fields = 0;  // fields read: header, questions, records and their data
  std::uint64_t text = 0;    // bytes of text made: names, addresses, strings
  // The RDLENGTHs, kept apart: the peers hold other lengths (libknot's are after decompression).
  std::uint64_t lengths = 0;
  // Where each text is made; the pass reuses it, as the peers reuse theirs.
  std::string buffer;
};

// Reads the header's fields, each question's QNAME, QTYPE and QCLASS, and of each record NAME,
// R_TYPE, R_CLASS, TTL, RDLENGTH and every field of its RDATA. A record's type says which class
// its RDATA is; with `checked`, that is confirmed (dynamic_cast) before the data is read, and a
// mismatch, or a type this walk has no reading for, raises std::logic_error. The timed walks
// cast by the type alone, as a program does.
void ReadEveryField(const DecodedMessage& message, FieldsRead& read, bool checked = false);

}  // namespace corvane::bench
