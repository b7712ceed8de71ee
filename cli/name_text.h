#pragma once

#include <string>
#include <string_view>
#include <vector>

// Domain names as the command prints them. Label bytes are escaped exactly as dig 9.18 escapes
// them, so a name never carries a byte a terminal acts on (a line end, an escape sequence), and
// never one that would move where a label or the name ends.
namespace corvane::cli {

struct NameStyle {
  // "www.example." as zone files and dig's sections write it; without it "www.example". The
  // root is "." either way.
  bool final_dot = true;
  // A comma inside a label as "\," (a valid escape that reads back as ','), for names joined by
  // commas on one line: splitting that line on the commas that are not escaped gives them back.
  bool escape_commas = false;
};

inline constexpr NameStyle kZoneFileName{};
inline constexpr NameStyle kListedName{false, true};
// A name on a line or in a JSON string of its own, as scripts read it: no final dot, and a
// comma is just a comma.
inline constexpr NameStyle kPresentedName{false, false};

// "\DDD", the decimal escape of one byte.
std::string DecimalEscape(unsigned char c);

// Appends one label: bytes 0-32 (space included) and 127-255 as \DDD; " $ ( ) . ; @ \ after a
// backslash; the others as they are.
void AppendLabel(std::string& out, std::string_view label, NameStyle style);

// A name given label by label (none for the root; a label is never empty), so that a dot inside
// a label shows as "\.".
std::string NameFromLabels(const std::vector<std::string>& labels, NameStyle style);

// A name in the library's dotted text, in which every dot separates two labels.
std::string NameFromDottedText(std::string_view dotted, NameStyle style);

}  // namespace corvane::cli
