/*
 * Turns domain names into printable text, from separate labels or from dotted text. Both routes
 * send each label through AppendLabel, put the separating dots in themselves and end in Finished,
 * which settles the root and the final dot. A dot inside a label comes out escaped, so a bare dot
 * is a separator or the final dot.
 */
#include "name_text.h"

#include <cstdio>

namespace corvane::cli {

namespace {

// The characters dig writes after a backslash: those that end or quote a field of a zone file,
// the label separator, and the zone file's "@" and "$".
bool NeedsBackslash(char c) {
  switch (c) {
    case '"':
    case '$':
    case '(':
    case ')':
    case '.':
    case ';':
    case '@':
    case '\\':
      return true;
    default:
      return false;
  }
}

std::string Finished(std::string text, NameStyle style) {
  // Without this the root would print as an empty string in the styles that have no final dot.
  if (text.empty()) return ".";
  if (style.final_dot) text += '.';
  return text;
}

}  // namespace

std::string DecimalEscape(unsigned char c) {
  // Room for the backslash, three digits and the terminating null: byte 10 gives "\010".
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\%03u", static_cast<unsigned>(c));
  return buffer;
}

void AppendLabel(std::string& out, std::string_view label, NameStyle style) {
  for (const char ch : label) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f) {
      out += DecimalEscape(c);
      continue;
    }
    if (NeedsBackslash(ch) || (ch == ',' && style.escape_commas)) out += '\\';
    out += ch;
  }
}

std::string NameFromLabels(const std::vector<std::string>& labels, NameStyle style) {
  std::string out;
  for (const std::string& label : labels) {
    if (!out.empty()) out += '.';
    AppendLabel(out, label, style);
  }
  return Finished(std::move(out), style);
}

std::string NameFromDottedText(std::string_view dotted, NameStyle style) {
  std::string out;
  out.reserve(dotted.size() + 1);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = dotted.find('.', start);
    // For the last label dot is npos, and npos - start is still at least what is left, so substr
    // runs to the end.
    AppendLabel(out, dotted.substr(start, dot - start), style);
    if (dot == std::string_view::npos) break;
    out += '.';
    start = dot + 1;
  }
  return Finished(std::move(out), style);
}

}  // namespace corvane::cli
