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

// The words of a line, up to one more than a line may hold: a line has a name and a type at
// most, so a third word is only counted, never kept.
struct Words {
  std::string_view first, second;
  std::size_t count = 0;
};

Words SplitWords(std::string_view line) {
  Words words;
  std::size_t at = 0;
  while (at < line.size() && words.count < 3) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (end > at) {
      if (words.count == 0) words.first = line.substr(at, end - at);
      if (words.count == 1) words.second = line.substr(at, end - at);
      ++words.count;
    }
    at = end;
  }
  return words;
}

// Whether the text may be an address (inet_pton's IPv4 form holds only digits and dots, and
// every IPv6 form a colon), so that a name is not put through the address parsers.
bool MayBeAddress(std::string_view word) {
  if (word.find(':') != std::string_view::npos) return true;
  for (const char c : word) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

// A name of plain bytes only (letters, digits, '-' and '_', and dots between labels): it is
// printed as it is written, and its wire form is its labels, each after its length.
struct PlainName {
  std::string shown;
  std::string wire;
};

// The plain name, read here without the general reader's escapes; nothing for a name of any
// other byte, and for one that is no name (an empty label, a label or name too long), which
// the general reader turns down in its words.
std::optional<PlainName> ReadPlainName(std::string_view name) {
  constexpr std::size_t kLongestLabel = 63, kLongestName = 255;
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() + 2 > kLongestName) return std::nullopt;
  PlainName plain;
  plain.wire.resize(name.size() + 2);
  char* const wire = plain.wire.data();
  std::size_t length_at = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '.') {
      const std::size_t length = i - length_at;
      if (length == 0 || length > kLongestLabel) return std::nullopt;
      wire[length_at] = static_cast<char>(length);
      length_at = i + 1;
      continue;
    }
    const bool plain_byte = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!plain_byte) return std::nullopt;
    wire[i + 1] = static_cast<char>(c);
  }
  const std::size_t length = name.size() - length_at;
  if (length == 0 || length > kLongestLabel) return std::nullopt;
  wire[length_at] = static_cast<char>(length);
  wire[name.size() + 1] = '\0';
  plain.shown = std::string(name);
  return plain;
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
  const Words words = SplitWords(line);
  if (words.count == 0 || words.first.front() == '#') return std::nullopt;
  const std::string_view name = words.first;
  if (const std::optional<unsigned char> control = ControlByte(line)) {
    return Problem(Shown(name), "the line holds the control byte " + DecimalEscape(*control) +
                                    " (write a name's bytes as \\DDD)");
  }
  if (words.count > 2) {
    return Problem(Shown(name), "more than NAME and TYPE on the line");
  }
  resolver::BulkQuestion question;
  question.type = defaults.type;
  question.klass = defaults.klass;
  if (words.count == 2) {
    const std::optional<std::uint16_t> type = ParseType(words.second);
    if (!type || *type == 0) return Problem(Shown(name), "unknown type " + Shown(words.second));
    question.type = *type;
  } else if (defaults.simple_mode && MayBeAddress(name)) {
    if (const std::optional<ReverseName> reverse = ReverseNameOf(std::string(name))) {
      // The address is what the line shows; its reverse name is asked.
      question.name = std::string(name);
      question.wire_name = WireNameFromPresentation(reverse->name).value_or(std::string());
      question.type = codec::kTypePTR;
      return BatchLine{question.name, std::move(question), {}};
    }
  }
  // Read into wire form once, and asked so; shown as the command prints names, which reads back
  // as the same name: most names are written so already.
  if (std::optional<PlainName> plain = ReadPlainName(name)) {
    question.name = std::move(plain->shown);
    question.wire_name = std::move(plain->wire);
    return BatchLine{question.name, std::move(question), {}};
  }
  std::optional<std::string> wire = WireNameFromPresentation(name);
  if (!wire) {
    return Problem(Shown(name),
                   "no domain name (an empty label, a label over 63 bytes, a name over 255 "
                   "bytes, or a bad escape)");
  }
  const std::optional<std::vector<std::string>> labels = WireNameLabels(*wire, 0, *wire);
  question.name = labels ? NameFromLabels(*labels, kPresentedName) : std::string(name);
  question.wire_name = std::move(*wire);
  return BatchLine{question.name, std::move(question), {}};
}

BatchLine LineTooLong() {
  return Problem("-", "line longer than " + std::to_string(LineReader::kLongestLine) + " bytes");
}

}  // namespace corvane::cli
