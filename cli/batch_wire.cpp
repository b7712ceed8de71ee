#include "batch_wire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "corvane/codec/record_types.h"
#include "corvane/codec/response_codes.h"

namespace corvane::cli {

namespace {

constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongestLabel = 63;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kTypeOpt = 41;
// A compression pointer to the question's name, which follows the header.
constexpr unsigned char kPointerToQuestion[] = {0xC0, kHeaderLength};

std::uint16_t Field(std::string_view m, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(m[at]) << 8 |
                                    static_cast<unsigned char>(m[at + 1]));
}

// A byte every reader of names takes as it is and every writer of them prints as it is.
bool PlainByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Steps over a name of plain labels only, written out (no compression pointer); false for any
// other.
bool StepOverPlainName(std::string_view m, std::size_t& at) {
  const std::size_t start = at;
  for (;;) {
    if (at >= m.size()) return false;
    const auto length = static_cast<unsigned char>(m[at]);
    if (length == 0) break;
    if (length > kLongestLabel || m.size() - at - 1 < length) return false;
    for (std::size_t i = at + 1; i <= at + length; ++i) {
      if (!PlainByte(static_cast<unsigned char>(m[i]))) return false;
    }
    at += 1 + length;
  }
  ++at;
  return at - start <= kLongestName;
}

// Text that a JSON string holds as it is, escaping nothing: printable ASCII but the quote and
// the backslash.
bool JsonAsItIs(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

// Writes the octet in decimal at `at`, and returns where it ends.
char* WriteOctet(char* at, unsigned char octet) {
  if (octet >= 100) *at++ = static_cast<char>('0' + octet / 100);
  if (octet >= 10) *at++ = static_cast<char>('0' + octet / 10 % 10);
  *at++ = static_cast<char>('0' + octet % 10);
  return at;
}

// Writes the answer's column at `write` (an address, or a name of plain labels filling the record
// data, its labels between dots), and returns where it ends; nullptr for any other record data.
char* WriteColumn(char* write, std::string_view m, std::uint16_t type, std::size_t data,
                  std::size_t length) {
  if (type == codec::kTypeA) {
    if (length != 4) return nullptr;
    for (std::size_t octet = 0; octet < 4; ++octet) {
      if (octet > 0) *write++ = '.';
      write = WriteOctet(write, static_cast<unsigned char>(m[data + octet]));
    }
    return write;
  }
  const std::string_view rdata = m.substr(data, length);
  std::size_t end = 0;
  if (type != codec::kTypePTR || rdata.empty() || rdata[0] == 0 || !StepOverPlainName(rdata, end) ||
      end != rdata.size()) {
    return nullptr;
  }
  for (std::size_t at = 0; rdata[at] != 0; at += 1 + static_cast<unsigned char>(rdata[at])) {
    if (at > 0) *write++ = '.';
    const std::string_view label = rdata.substr(at + 1, static_cast<unsigned char>(rdata[at]));
    write = std::copy(label.begin(), label.end(), write);
  }
  return write;
}

}  // namespace

bool AppendPlainAnswerLine(std::string& out, BatchFormat format, std::string_view name,
                           const resolver::BulkResult& result) {
  const bool json = format == BatchFormat::kJsonLines;
  if ((format != BatchFormat::kSimple && !json) ||
      result.outcome != resolver::BulkResult::Outcome::kAnswer ||
      (result.question.type != codec::kTypeA && result.question.type != codec::kTypePTR) ||
      (json && !JsonAsItIs(name))) {
    return false;
  }
  const std::string_view m = result.message;
  if (m.size() < kHeaderLength) return false;
  const std::uint16_t answers = Field(m, 6);
  const std::uint16_t additional = Field(m, 10);
  if (Field(m, 4) != 1 || answers >= 0x8000 || Field(m, 8) != 0 || additional > 1) return false;
  std::size_t at = kHeaderLength;
  if (!StepOverPlainName(m, at) || m.size() - at < 4) return false;
  at += 4;  // type and class
  // Each answer: the pointer, type, class, TTL, data length, and its data.
  constexpr std::size_t kFixedPart = 2 + 10;
  if ((m.size() - at) / kFixedPart < answers) return false;
  const std::size_t line_start = out.size();
  const std::string status = rdata::RcodeName(result.rcode);
  if (json) {
    out += R"({"name":")";
    out += name;
    out += R"(","status":")";
    out += status;
    out += R"(","answers":[)";
  } else {
    out += name;
    out += '\t';
    out += status;
    if (result.truncated) out += ",TRUNCATED";
    out += '\t';
  }
  // Room for every column with what goes between them and around it (an address takes 15 bytes
  // at most, a name fewer than its record data).
  constexpr std::size_t kLongestAddress = 15, kAround = 3;
  const std::size_t columns_at = out.size();
  out.resize(columns_at + answers * (kLongestAddress + kAround) + m.size());
  char* write = out.data() + columns_at;
  const auto refuse = [&] {
    out.resize(line_start);
    return false;
  };
  for (std::uint16_t i = 0; i < answers; ++i) {
    if (m.size() - at < kFixedPart) return refuse();
    const std::size_t length = Field(m, at + 10);
    if (static_cast<unsigned char>(m[at]) != kPointerToQuestion[0] ||
        static_cast<unsigned char>(m[at + 1]) != kPointerToQuestion[1] ||
        Field(m, at + 4) != kClassIn || m.size() - at - kFixedPart < length) {
      return refuse();
    }
    if (i > 0) *write++ = json ? ',' : '\t';
    if (json) *write++ = '"';
    write = WriteColumn(write, m, Field(m, at + 2), at + kFixedPart, length);
    if (write == nullptr) return refuse();
    if (json) *write++ = '"';
    at += kFixedPart + length;
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  if (additional == 1) {
    // The OPT record: the root's name, and no options.
    constexpr std::size_t kBareOpt = 1 + 10;
    if (m.size() - at < kBareOpt || m[at] != 0 || Field(m, at + 1) != kTypeOpt ||
        Field(m, at + 9) != 0) {
      return refuse();
    }
    at += kBareOpt;
  }
  if (at != m.size()) return refuse();
  if (json) {
    out += ']';
    if (result.truncated) out += R"(,"truncated":true)";
    out += '}';
  }
  out += '\n';
  return true;
}

}  // namespace corvane::cli
