#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/export.h"
#include "corvane/codec/record_layout.h"
#include "corvane/resolver/message_facts.h"

// A DNS answer as today's programs read it, beside the specified message classes (which keep
// their signed fields and dotted names): every record of every section, of every type, with the
// values the wire carries. Numbers are unsigned (a TTL's 32 bits, an MX preference of 40000, a
// SOA serial of 4000000000, TYPE65280), names are presentation text with dig's escapes and their
// final dot ("host\.master.rr4.test."), so a label holding a dot, a blank or an escape byte is
// told from the others. The data of each record is read through its type's row
// (corvane/codec/record_layout.h), as the command's lines are; a type without a row is generic
// data (RFC 3597).
namespace corvane {

// One field of a record's data, as its type's row names it.
struct CORVANE_EXPORT RecordField {
  std::string_view name;  // the row's name, in capitals: "PREFERENCE", "EXCHANGE"
  rdata::FieldKind kind = rdata::FieldKind::kGenericRest;
  // The value of a numeric field (kUint8, kUint16, kUint32, kType, kTime); 0 for the others.
  std::uint32_t number = 0;
  // The field as dig prints it: a name with its escapes and final dot, an address, a number,
  // a quoted string, hex, base64, a type list ...
  std::string text;
  // The field's bytes as they stand in the data: a counted string without its length byte, an
  // address as its 4 or 16 bytes; a name in its wire form as it stood (pointers and all).
  std::string bytes;
  // TXT's character-strings, one by one (kCharStrings only).
  std::vector<std::string> strings;

  bool IsNumber() const noexcept;
};

struct CORVANE_EXPORT Record {
  std::string name;  // the owner, presentation text with its final dot
  std::uint16_t rdtype = 0;
  std::uint16_t rdclass = 0;
  std::uint32_t ttl = 0;  // all 32 bits, as the wire carries them
  std::string data;       // the record data as it stood on the wire
  // The fields of the type's row, in wire order (one generic field for a type without a row).
  std::vector<RecordField> fields;
  // The data does not fit its type's row: the fields read before the fault are kept, and the
  // text is the generic form.
  bool malformed = false;
  // The record data as dig prints it.
  std::string data_text;

  std::string TypeName() const;   // "MX", "TYPE65280"
  std::string ClassName() const;  // "IN", "CLASS4096"
  // The field of that name (any letter case), or nullptr.
  const RecordField* Field(std::string_view name) const noexcept;
  // "owner TTL CLASS TYPE data" in dig's columns, as the command prints the record.
  std::string ToText() const;
};

// A whole message read as above: its facts (full RCODE with OPT's extended bits, flags, EDNS),
// its question and every record of its three sections. The OPT record stays in the additional
// section as the wire has it.
struct CORVANE_EXPORT Answer {
  std::string message;  // the whole message as it came
  MessageFacts facts;
  std::string qname;  // the first question's name, presentation text ("" without one)
  std::uint16_t qtype = 0, qclass = 0;
  std::uint16_t rcode = 0;  // facts.rcode
  std::string status;       // its mnemonic as dig prints it ("NOERROR", "NXDOMAIN", "BADVERS")
  // TC was set and no TCP answer replaced the message.
  bool truncated = false;
  // The server that answered, its numeric address and port ("" and 0 for a message at rest).
  std::string server;
  std::uint16_t port = 0;
  std::vector<Record> answer, authority, additional;

  // The answer section's records of the type and class asked (all of them for ANY, 255).
  std::vector<const Record*> Matching() const;
  // Every record of the three sections, one line each in dig's columns, sections in order
  // (the OPT record, which dig shows as a pseudosection, left out).
  std::string ToText() const;
};

// Reads a whole message. Raises errors::kUnknownDecodeFailure when its question or a record
// cannot be stepped over (a name that runs out, loops or breaks the label rules, a record cut
// short); a record whose data does not fit its type's row is kept, marked malformed.
CORVANE_EXPORT Answer ReadAnswer(std::string message);

// A type's and a class's mnemonic as dig writes them, "TYPEn" / "CLASSn" without one.
CORVANE_EXPORT std::string TypeMnemonicOrNumber(std::uint16_t type);
CORVANE_EXPORT std::string ClassMnemonicOrNumber(std::uint16_t klass);
// The type or class of such a text, any letter case ("mx", "TYPE65280", "65280", "CLASS3",
// "ch"); 0 when it is none or out of range.
CORVANE_EXPORT std::uint16_t TypeFromText(std::string_view text) noexcept;
CORVANE_EXPORT std::uint16_t ClassFromText(std::string_view text) noexcept;

}  // namespace corvane
