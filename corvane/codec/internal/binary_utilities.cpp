/*
 * Converts between DNS wire bytes and the numbers and dotted names the message classes work with,
 * and measures how many bytes an entity takes. Reading and measuring names is left to the wire
 * name reader, whose faults are raised here as errors; writing labels is done here. The functions
 * share no state, and MeasureEntity builds its result from the label measure plus fixed header
 * sizes.
 */
#include "corvane/codec/internal/binary_utilities.h"

#include <limits>

#include "corvane/codec/errors.h"
#include "corvane/codec/internal/name_reader.h"

namespace corvane::modBinaryUtilities {

namespace {

unsigned char At(std::string_view data, std::size_t index) {
  return static_cast<unsigned char>(data[index]);
}

// Checked 16-bit addition, as the measures are 16-bit signed sums.
std::int16_t Add16(std::int32_t a, std::int32_t b) {
  std::int32_t sum = a + b;
  if (sum > std::numeric_limits<std::int16_t>::max()) errors::RaiseOverflow();
  return static_cast<std::int16_t>(sum);
}

// The "Label" measure: the bytes up to and including the zero byte or the two-byte pointer that
// ends the name. A name that runs past the end raises kInvalidArgument before any sum can overflow.
std::int16_t MeasureLabels(std::string_view data) {
  const wire::NameRead r = wire::MeasureName(data, 0);
  rdata::RaiseIfFailed({r.measure_fault});
  return static_cast<std::int16_t>(r.wire_length);
}

}  // namespace

std::int16_t GetByte(std::string_view data, std::int32_t position) {
  if (position < 1 || static_cast<std::size_t>(position) > data.size()) {
    errors::RaiseInvalidArgument();
  }
  return At(data, static_cast<std::size_t>(position) - 1);
}

// The running value is 64-bit and checked after every byte, so it cannot wrap before the check
// sees it. The bytes 80 00 00 05 raise kOverflow, but give 5 with clear_top_bit.
std::int32_t BytesToNumber(std::string_view data, bool clear_top_bit) {
  if (data.empty()) return 0;
  std::int64_t value = At(data, 0);
  if (clear_top_bit) value &= 0x7F;
  for (std::size_t i = 1; i < data.size(); ++i) {
    value = value * 256 + At(data, i);
    if (value > std::numeric_limits<std::int32_t>::max()) errors::RaiseOverflow();
  }
  return static_cast<std::int32_t>(value);
}

std::string NumberToByte(std::int32_t value, std::int32_t position) {
  auto bits = static_cast<std::uint32_t>(value);
  unsigned char byte = 0;
  if (position >= 1 && position <= 4) {
    // The cast keeps the low eight bits of the shifted pattern: for 258, position 3 gives 1 and
    // position 4 gives 2.
    byte = static_cast<unsigned char>(bits >> (8 * (4 - position)));
  }
  return std::string(1, static_cast<char>(byte));
}

// "a.b" becomes 01 61 01 62 00. The empty name skips both loops and is just the closing zero byte.
void AppendLabels(std::string& out, std::string_view name) {
  // Every piece is checked before anything is appended.
  for (std::size_t start = 0, dot = 0; !name.empty() && dot != std::string_view::npos;
       start = dot + 1) {
    dot = name.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? name.size() : dot;
    if (end - start > 255) errors::RaiseInvalidArgument();
  }
  if (!name.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t dot = name.find('.', start);
      std::string_view piece =
          name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      out.push_back(static_cast<char>(piece.size()));
      out.append(piece);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }
  out.push_back('\0');
}

std::string NameToLabels(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  AppendLabels(out, name);
  return out;
}

std::string LabelsToName(std::string_view labels, std::string_view reference) {
  std::string name;
  rdata::RaiseIfFailed({wire::ReadName(labels, 0, reference, &name).fault});
  return name;
}

std::int16_t MeasureEntity(std::string_view data, std::string_view kind) {
  if (kind == "Question") return Add16(MeasureLabels(data), 4);
  if (kind == "ResourceRecord") {
    std::int16_t n = MeasureLabels(data);
    // Type, class and TTL take 8 bytes after the name, then come 2 bytes of data length. A root
    // name (1 byte) with data length 4 measures 1 + 10 + 4 = 15. If the data ends before the
    // length, it counts as 0.
    std::size_t at = static_cast<std::size_t>(n) + 8;
    std::string_view rdlength = at < data.size() ? data.substr(at, 2) : std::string_view();
    std::int32_t rdlen = BytesToNumber(rdlength, false);
    if (rdlen > std::numeric_limits<std::int16_t>::max()) errors::RaiseOverflow();
    return Add16(Add16(n, 10), rdlen);
  }
  if (kind == "Label") return MeasureLabels(data);
  errors::Raise(errors::kUnknownEntity);
}

}  // namespace corvane::modBinaryUtilities
