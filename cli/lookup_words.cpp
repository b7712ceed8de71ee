/*
 * Sorts the words of a lookup into names, servers, plus options, and the type, class and serial
 * that go with them. ReadLookupWords makes one pass from left to right and tries the readings in a
 * fixed order, with a name as the last resort. TypeWord, ClassWord and IxfrSerial return nothing
 * for a word that is not theirs, which passes it on to the next reading.
 */
#include "lookup_words.h"

#include <cctype>
#include <string_view>

#include "commands.h"
#include "mnemonics.h"
#include "server_address.h"

namespace corvane::cli {

namespace {

constexpr std::uint16_t kTypeIxfr = 251;

bool AllDigits(std::string_view word) {
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// dig takes mnemonics and the generic TYPEn and CLASSn forms as words, never a bare number.
std::optional<std::uint16_t> TypeWord(std::string_view word) {
  // ParseType would accept a bare number, so digits are turned away first: "15" stays a name,
  // while "TYPE15" is a type.
  if (word.empty() || AllDigits(word)) return std::nullopt;
  const std::optional<std::uint16_t> type = ParseType(word);
  return type && *type != 0 ? type : std::nullopt;
}

std::optional<std::uint16_t> ClassWord(std::string_view word) {
  if (word.empty() || AllDigits(word)) return std::nullopt;
  const std::optional<std::uint16_t> klass = ParseClass(word);
  return klass && *klass != 0 ? klass : std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> IxfrSerial(std::string_view text) {
  constexpr std::string_view kPrefix = "ixfr=";
  // Ten digits hold the largest serial, 4294967295, and the limit keeps the 64-bit sum from
  // overflowing. 9999999999 passes here and is refused by the range check after the loop.
  if (text.size() <= kPrefix.size() || text.size() > kPrefix.size() + 10) return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kPrefix[i]) return std::nullopt;
  }
  std::uint64_t serial = 0;
  for (const char c : text.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    serial = serial * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (serial > 0xFFFFFFFFU) return std::nullopt;
  return static_cast<std::uint32_t>(serial);
}

LookupWords ReadLookupWords(const std::vector<std::string>& words, std::size_t literal,
                            bool type_words) {
  LookupWords read;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // True for the last `literal` words: with 5 words and `literal` 2, for i = 3 and 4. Adding to
    // i, rather than subtracting from the size, avoids unsigned wraparound when `literal` is the
    // larger.
    if (i + literal >= words.size()) {
      read.names.push_back({word, std::nullopt, std::nullopt, std::nullopt});
      continue;
    }
    if (!word.empty() && word.front() == '@') {
      const std::string problem = DnsServerProblem(std::string_view(word).substr(1));
      if (!problem.empty()) throw UsageError("@SERVER: " + problem);
      read.servers.push_back(word.substr(1));
      continue;
    }
    if (!word.empty() && word.front() == '+') {
      read.plus.push_back(word);
      continue;
    }
    // The name a TYPE or CLASS word belongs to: the last one, or every one before the first.
    std::optional<std::uint16_t>& type = read.names.empty() ? read.type : read.names.back().type;
    std::optional<std::uint16_t>& klass = read.names.empty() ? read.klass : read.names.back().klass;
    std::optional<std::uint32_t>& serial =
        read.names.empty() ? read.ixfr_serial : read.names.back().ixfr_serial;
    if (type_words) {
      if (const std::optional<std::uint32_t> from = IxfrSerial(word)) {
        type = kTypeIxfr;
        serial = from;
        continue;
      }
      if (const std::optional<std::uint16_t> t = TypeWord(word)) {
        type = t;
        // A later type word replaces an earlier one, so the serial must go with it: "ixfr=7 MX"
        // ends as MX without a serial.
        serial.reset();
        continue;
      }
      if (const std::optional<std::uint16_t> c = ClassWord(word)) {
        klass = c;
        continue;
      }
    }
    read.names.push_back({word, std::nullopt, std::nullopt, std::nullopt});
  }
  return read;
}

}  // namespace corvane::cli
