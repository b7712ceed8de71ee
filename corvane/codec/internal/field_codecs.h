#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "corvane/automation/value.h"
#include "corvane/codec/record_data.h"
#include "corvane/codec/record_layout.h"

// One codec per field kind: how far a field of that kind reaches in record data, its value as a
// member hands it out, its wire form with names uncompressed, and its text as dig prints it.
// Every function but Measure takes a field that Measure has accepted, at [at, end) of `data`.
namespace corvane::rdata::fields {

// What a field's bytes come to beside their extent: a field its layout describes, one written
// generically as dig writes it (an unknown LOC version, APL family or AMTRELAY relay type), or
// one that breaks its type's rules (keys out of order, a port of 3 bytes ...), which is never
// shown as values.
enum class Verdict : std::uint8_t { kFine, kGeneric, kMalformed };

// Sixteen bytes, so that a step comes back in registers.
struct Step {
  constexpr Step(Fault f = Fault::kNone, std::size_t at = 0, Verdict v = Verdict::kFine,
                 const char* reason = nullptr) noexcept
      : fault(f), verdict(v), end(static_cast<std::uint32_t>(at)), why(reason) {}

  Fault fault;
  Verdict verdict;
  std::uint32_t end;  // where the next field starts (record data is at most 65535 bytes)
  const char* why;    // for kMalformed: what rule the bytes break, a text of the program's
};
static_assert(sizeof(Step) == 16);

// Checks the field that starts at `at` of `data` (the record data and nothing after it); names
// are decoded against `reference`, through `memo` when given. A field that runs past the end of
// the data, or a fixed field cut short, is kInvalidArgument; a name fails as the name reader
// says.
Step Measure(FieldKind kind, std::string_view data, std::size_t at, std::string_view reference,
             NameMemo* memo);

// The member value: numbers as numbers, addresses and names as text, binary data as bytes,
// character-strings to the end as a collection of byte strings, a type bitmap as a collection
// of type numbers, SVCB parameters as their text.
Value ToValue(FieldKind kind, std::string_view data, std::size_t at, std::size_t end,
              std::string_view reference);

// The plain integers: kUint8, kUint16, kUint32, kType and kTime (what a record's field reports
// as a number).
bool IsPlainNumber(FieldKind kind) noexcept;
// A numeric field's value; 0 for another kind.
std::uint32_t NumberOf(FieldKind kind, std::string_view data, std::size_t at) noexcept;
// The field's bytes as they stand: a counted string without its length byte.
std::string_view BytesOf(FieldKind kind, std::string_view data, std::size_t at,
                         std::size_t end) noexcept;

// The field's wire bytes, a name as uncompressed labels.
void AppendRaw(FieldKind kind, std::string& out, std::string_view data, std::size_t at,
               std::size_t end, std::string_view reference);

// The field in dig's presentation form (names with their final dot and dig's escapes).
void AppendText(FieldKind kind, std::string& out, std::string_view data, std::size_t at,
                std::size_t end, std::string_view reference);

// The Python type of the member value of a kind ("int", "str", "bytes", "list[bytes]" ...).
std::string_view PythonType(FieldKind kind) noexcept;

// The generic form "\# LENGTH HEX" of RFC 3597, as dig prints it.
void AppendGeneric(std::string& out, std::string_view bytes);

// A domain name as dig prints it: its labels escaped, a final dot, "." for the root.
void AppendPresentedName(std::string& out, std::string_view bytes, std::size_t at,
                         std::string_view reference);

}  // namespace corvane::rdata::fields
