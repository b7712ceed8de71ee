#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words of `corvane lookup` as dig reads them: names, TYPE and CLASS words, @SERVER and
// +options, in any order.
namespace corvane::cli {

struct NameWord {
  std::string name;
  // A TYPE or CLASS word that followed the name (before the next one).
  std::optional<std::uint16_t> type, klass;
  // The serial of an IXFR=SERIAL word, which made the type IXFR.
  std::optional<std::uint32_t> ixfr_serial;
};

struct LookupWords {
  std::vector<NameWord> names;
  // TYPE and CLASS words before the first name: every name's, unless it has its own.
  std::optional<std::uint16_t> type, klass;
  std::optional<std::uint32_t> ixfr_serial;
  std::vector<std::string> servers;  // each @SERVER, without its '@', checked
  std::vector<std::string> plus;     // each +option, with its '+'
};

// As dig does: a word that starts with '@' names a server, one with '+' is a query option, and
// while `type_words` (no -t or -c given) a type or class mnemonic (or TYPEn, CLASSn; a bare
// number is a name) is one, a type before a class where a word is both (ANY); any other word is
// a name. dig's IXFR=SERIAL (any letter case) is a type word too, IXFR from that serial. -q gives a
// name that is a mnemonic, and so do the last `literal` words (those after
// "--"), whatever they start with. A malformed @SERVER raises UsageError.
// dig's IXFR=SERIAL (any letter case): the serial an incremental transfer starts from.
std::optional<std::uint32_t> IxfrSerial(std::string_view text);

LookupWords ReadLookupWords(const std::vector<std::string>& words, std::size_t literal,
                            bool type_words);

}  // namespace corvane::cli
