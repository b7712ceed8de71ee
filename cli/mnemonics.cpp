/*
 * Translates DNS type, class and opcode numbers into words, and type and class words back into
 * numbers. Types and classes rely on the codec's mnemonics, opcodes on the small array here. A
 * value without a mnemonic is written as a generic word followed by its number.
 */
#include "mnemonics.h"

#include <array>
#include <charconv>

#include "corvane/automation/object.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/record_types.h"

namespace corvane::cli {

namespace {

// Index = value; index 0 is no mnemonic. The types and classes are the codec's (record_layout.h).
constexpr std::array<std::string_view, 3> kOpcodes = {"QUERY", "IQUERY", "STATUS"};

template <std::size_t N>
std::string NameOf(const std::array<std::string_view, N>& names, std::uint16_t value,
                   std::string_view generic) {
  // The bounds test must come before the lookup: 2 gives "STATUS", while 4 is past the end of
  // kOpcodes and gives "OPCODE4".
  if (value < N && !names[value].empty()) return std::string(names[value]);
  return std::string(generic) + std::to_string(value);
}

std::optional<std::uint16_t> ParseNumber(std::string_view text) {
  std::uint16_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The number must fill the whole text: "12x" stops before the end and 65536 overflows 16 bits,
  // so both give nothing.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::string TypeName(std::uint16_t type) {
  const std::string_view mnemonic = rdata::TypeMnemonic(type);
  return mnemonic.empty() ? "TYPE" + std::to_string(type) : std::string(mnemonic);
}
std::string ClassName(std::uint16_t klass) {
  const std::string_view mnemonic = rdata::ClassMnemonic(klass);
  return mnemonic.empty() ? "CLASS" + std::to_string(klass) : std::string(mnemonic);
}
std::string OpcodeName(std::uint16_t opcode) { return NameOf(kOpcodes, opcode, "OPCODE"); }

std::optional<std::uint16_t> ParseType(std::string_view text) {
  if (std::uint16_t type = 0; rdata::ParseTypeWord(text, type)) return type;
  // Reached only when the codec knows no such word.
  return ParseNumber(text);
}

std::optional<std::uint16_t> ParseClass(std::string_view text) {
  if (std::uint16_t klass = 0; rdata::ParseClassWord(text, klass)) return klass;
  // RFC 1035's name of class 2, which dig neither reads nor writes; still read, as it always was.
  if (NamesEqual(text, "CS")) return std::uint16_t{2};
  return ParseNumber(text);
}

}  // namespace corvane::cli
