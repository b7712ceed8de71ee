#include "mnemonics.h"

#include <array>
#include <charconv>

#include "corvane/automation/object.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/record_types.h"

namespace corvane::cli {

namespace {

// Index = value; index 0 is no mnemonic. The types are the codec's (record_layout.h).
constexpr std::array<std::string_view, codec::kLastClass + 1> kClasses = {"", "IN", "CS", "CH",
                                                                          "HS"};
static_assert(kClasses[codec::kFirstClass] == "IN" && kClasses.back() == "HS");
constexpr std::array<std::string_view, 3> kOpcodes = {"QUERY", "IQUERY", "STATUS"};

template <std::size_t N>
std::string NameOf(const std::array<std::string_view, N>& names, std::uint16_t value,
                   std::string_view generic) {
  if (value < N && !names[value].empty()) return std::string(names[value]);
  return std::string(generic) + std::to_string(value);
}

std::optional<std::uint16_t> ParseNumber(std::string_view text) {
  std::uint16_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && NamesEqual(text.substr(0, prefix.size()), prefix);
}

template <std::size_t N>
std::optional<std::uint16_t> ParseName(const std::array<std::string_view, N>& names,
                                       std::string_view text, std::string_view generic) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!names[i].empty() && NamesEqual(names[i], text)) return static_cast<std::uint16_t>(i);
  }
  if (StartsWithIgnoringCase(text, generic)) return ParseNumber(text.substr(generic.size()));
  return ParseNumber(text);
}

}  // namespace

std::string TypeName(std::uint16_t type) {
  const std::string_view mnemonic = rdata::TypeMnemonic(type);
  return mnemonic.empty() ? "TYPE" + std::to_string(type) : std::string(mnemonic);
}
std::string ClassName(std::uint16_t klass) { return NameOf(kClasses, klass, "CLASS"); }
std::string OpcodeName(std::uint16_t opcode) { return NameOf(kOpcodes, opcode, "OPCODE"); }

std::optional<std::uint16_t> ParseType(std::string_view text) {
  if (const std::uint16_t type = rdata::TypeOfMnemonic(text); type != 0) return type;
  if (StartsWithIgnoringCase(text, "TYPE")) return ParseNumber(text.substr(4));
  return ParseNumber(text);
}

std::optional<std::uint16_t> ParseClass(std::string_view text) {
  return ParseName(kClasses, text, "CLASS");
}

}  // namespace corvane::cli
