#pragma once

#include <optional>
#include <string>
#include <string_view>

// dig's query options, the words of lookup that start with '+': +short, +tcp, +dnssec,
// +noall +answer and their like, read from a table of names (each may be shortened as dig allows
// it) into what they set. Each word overrides what the words before it said.
namespace corvane::cli {

// Which parts of an answer object mode prints, as dig's display options choose them.
struct Display {
  bool comments = true;  // the header lines, the OPT pseudosection and the section titles
  bool question = true;
  bool answer = true;
  bool authority = true;
  bool additional = true;
  bool stats = true;        // the ";; SERVER:" line
  bool short_form = false;  // +short: the data of each record alone, as dig +short prints it
};

struct PlusOptions {
  Display display;
  bool display_given = false;  // some display option was given: object mode
  // Each is set only by a word that says so.
  std::optional<bool> tcp, dnssec, edns, ignore_truncation, search, recurse;
  std::optional<int> bufsize;  // the UDP payload size of the OPT record
  std::optional<int> time;     // seconds each try waits
  std::optional<int> tries;    // sends to each server
  std::optional<int> ndots;
  // +domain=NAME: the search list is that one domain, and +search is on (as dig has it).
  std::optional<std::string> domain;
};

// Reads one word (with its '+'). An unknown word, a form it does not take (a missing or bad
// value) or one Corvane cannot do raises UsageError naming the word.
void ReadPlusOption(std::string_view word, PlusOptions& options);

}  // namespace corvane::cli
