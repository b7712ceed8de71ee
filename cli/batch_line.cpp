#include "batch_line.h"

#include <vector>

#include "corvane/codec/presentation_name.h"
#include "corvane/codec/record_types.h"
#include "corvane/codec/wire_name.h"
#include "line_reader.h"
#include "mnemonics.h"
#include "name_text.h"
#include "reverse_name.h"

namespace corvane::cli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A word as it may be shown on a line of output or of an error: nothing a terminal acts on.
std::string Shown(std::string_view word) {
  std::string shown;
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f) {
      shown += DecimalEscape(c);
    } else {
      shown += ch;
    }
  }
  return shown;
}

BatchLine Problem(std::string name, std::string problem) {
  return {std::move(name), std::nullopt, std::move(problem)};
}

// The first control byte of the line (a tab is a blank), which no name or type holds raw: what
// follows a NUL would be cut off by the address parser, and a CR or ESC would reach the
// terminal. A byte of a name that is not printable is written \DDD.
std::optional<unsigned char> ControlByte(std::string_view line) {
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BatchLine> ReadBatchLine(std::string_view line, const BatchDefaults& defaults) {
  const std::vector<std::string_view> words = Words(line);
  if (words.empty() || words.front().front() == '#') return std::nullopt;
  const std::string_view name = words.front();
  if (const std::optional<unsigned char> control = ControlByte(line)) {
    return Problem(Shown(name), "the line holds the control byte " + DecimalEscape(*control) +
                                    " (write a name's bytes as \\DDD)");
  }
  if (words.size() > 2) {
    return Problem(Shown(name), "more than NAME and TYPE on the line");
  }
  resolver::BulkQuestion question;
  question.type = defaults.type;
  question.klass = defaults.klass;
  if (words.size() == 2) {
    const std::optional<std::uint16_t> type = ParseType(words[1]);
    if (!type || *type == 0) return Problem(Shown(name), "unknown type " + Shown(words[1]));
    question.type = *type;
  } else if (defaults.simple_mode) {
    if (const std::optional<ReverseName> reverse = ReverseNameOf(std::string(name))) {
      // The address is what the line shows; its reverse name is asked.
      question.name = std::string(name);
      question.wire_name = WireNameFromPresentation(reverse->name).value_or(std::string());
      question.type = codec::kTypePTR;
      return BatchLine{question.name, std::move(question), {}};
    }
  }
  std::optional<std::string> wire = WireNameFromPresentation(name);
  if (!wire) {
    return Problem(Shown(name),
                   "no domain name (an empty label, a label over 63 bytes, a name over 255 "
                   "bytes, or a bad escape)");
  }
  // Read into wire form once, and asked so; shown as the command prints names, which reads back
  // as the same name.
  const std::optional<std::vector<std::string>> labels = WireNameLabels(*wire, 0, *wire);
  question.name = labels ? NameFromLabels(*labels, kPresentedName) : std::string(name);
  question.wire_name = std::move(*wire);
  return BatchLine{question.name, std::move(question), {}};
}

BatchLine LineTooLong() {
  return Problem("-", "line longer than " + std::to_string(LineReader::kLongestLine) + " bytes");
}

}  // namespace corvane::cli
