#include "corvane/codec/internal/binary_utilities.h"

#include <bitset>
#include <limits>
#include <vector>

#include "corvane/codec/errors.h"

namespace corvane::modBinaryUtilities {

namespace {

constexpr std::size_t kMaxPointerOffset = 0x3FFF;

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
  std::size_t pos = 0;
  std::int32_t total = 0;
  for (;;) {
    if (pos >= data.size()) errors::RaiseInvalidArgument();
    unsigned char b = At(data, pos);
    if ((b & 0xC0) != 0) {
      total += 2;
      break;
    }
    if (b == 0) {
      total += 1;
      break;
    }
    total += b + 1;
    pos += static_cast<std::size_t>(b) + 1;
  }
  return Add16(total, 0);
}

}  // namespace

std::int16_t GetByte(std::string_view data, std::int32_t position) {
  if (position < 1 || static_cast<std::size_t>(position) > data.size()) {
    errors::RaiseInvalidArgument();
  }
  return At(data, static_cast<std::size_t>(position) - 1);
}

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
    byte = static_cast<unsigned char>(bits >> (8 * (4 - position)));
  }
  return std::string(1, static_cast<char>(byte));
}

std::string NameToLabels(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  if (!name.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t dot = name.find('.', start);
      std::string_view piece =
          name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      if (piece.size() > 255) errors::RaiseInvalidArgument();
      out.push_back(static_cast<char>(piece.size()));
      out.append(piece);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }
  out.push_back('\0');
  return out;
}

std::string LabelsToName(std::string_view labels, std::string_view reference) {
  // Decoding from a given offset of the reference is deterministic, so reaching one offset twice
  // can only be a loop: refusing exactly that catches every loop and no loop-free name. The
  // length cap then bounds what one name can cost.
  std::bitset<kMaxPointerOffset + 1> visited;
  std::vector<std::string_view> parts;
  std::size_t decoded_length = 0;
  std::string_view cur = labels;
  for (;;) {
    if (cur.empty()) errors::RaiseInvalidArgument();
    unsigned char b = At(cur, 0);
    if ((b & 0xC0) != 0) {
      std::size_t offset =
          (static_cast<std::size_t>(b & 0x3F) << 8) + (cur.size() > 1 ? At(cur, 1) : 0);
      if (offset >= reference.size()) errors::RaiseInvalidArgument();
      if (visited.test(offset)) errors::Raise(errors::kPointerLoop);
      visited.set(offset);
      cur = reference.substr(offset);
      continue;
    }
    if (b == 0) break;
    // The joined text is the labels with a dot after each but the last.
    decoded_length += static_cast<std::size_t>(b) + 1;
    if (decoded_length > kMaxDecodedNameLength + 1) errors::Raise(errors::kDecodedNameTooLong);
    parts.push_back(cur.substr(1, b));
    cur.remove_prefix(std::min<std::size_t>(cur.size(), static_cast<std::size_t>(b) + 1));
  }

  // Joined from the right, trimming trailing dots at every level as the recursive definition
  // does: only a level whose rest is empty can end with a dot.
  std::size_t size = 0;
  for (std::string_view p : parts) size += p.size() + 1;
  std::string name;
  name.reserve(size);
  std::size_t last = parts.size();
  // Find the rightmost label that keeps something once its own trailing dots are trimmed; the
  // labels right of it vanish, as each of them would be trimmed to the empty text.
  std::string_view tail;
  while (last > 0) {
    tail = parts[last - 1];
    while (!tail.empty() && tail.back() == '.') tail.remove_suffix(1);
    if (!tail.empty()) break;
    --last;
  }
  for (std::size_t i = 0; i + 1 < last; ++i) {
    name.append(parts[i]);
    name.push_back('.');
  }
  if (last > 0) name.append(tail);
  return name;
}

std::int16_t MeasureEntity(std::string_view data, std::string_view kind) {
  if (kind == "Question") return Add16(MeasureLabels(data), 4);
  if (kind == "ResourceRecord") {
    std::int16_t n = MeasureLabels(data);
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
