#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/resolver/bulk_resolver.h"

// One line of a batch lookup's input: "NAME" or "NAME TYPE", and what to ask for it.
namespace corvane::cli {

// What a line asks when it does not say.
struct BatchDefaults {
  bool simple_mode = true;  // a dotted IPv4 or textual IPv6 address asks its PTR record
  std::uint16_t type = 1;   // A
  std::uint16_t klass = 1;  // IN
};

struct BatchLine {
  // The name as the output shows it: its presentation form without the final dot, the address
  // itself for a reverse lookup, and for a line that is no name its first word with every byte
  // outside printable ASCII (blank included) as \DDD.
  std::string name;
  // What to ask; none when the line is no question, and `problem` says why. Its name is asked in
  // the wire form the line was read into (wire_name), and its `name` is the shown name above,
  // which the bulk resolver hands back with the result.
  std::optional<resolver::BulkQuestion> question;
  std::string problem;
};

// Nothing for a line with nothing to ask: blank, or a comment starting with '#'. Words are
// separated by blanks (spaces and tabs); a TYPE is what --type takes (A, MX, 28, TYPE28 ...).
std::optional<BatchLine> ReadBatchLine(std::string_view line, const BatchDefaults& defaults);

// The line in place of one that was longer than a line may be: its name shows as "-".
BatchLine LineTooLong();

}  // namespace corvane::cli
