#include "plus_options.h"

#include <array>
#include <charconv>

#include "commands.h"
#include "corvane/codec/presentation_name.h"
#include "server_address.h"

namespace corvane::cli {

namespace {

constexpr int kLargestWait = 65535;
constexpr int kMostTries = 20;
constexpr int kMostNdots = 15;
constexpr int kSmallestBuffer = 512, kLargestBuffer = 65535, kDefaultBuffer = 1232;

// What a word may look like: +NAME and +noNAME, or +NAME=VALUE.
enum class Form {
  kSwitch,    // +NAME or +noNAME
  kValue,     // +NAME=N only
  kOptional,  // +NAME, +NAME=N or +noNAME
  kText,      // +NAME=TEXT only
};

struct Word {
  std::string_view body;  // after the "+", up to any "="
  bool no = false;
  std::optional<std::string_view> value;  // after '='
  std::string_view text;                  // the whole word, for messages
};

struct Row {
  std::string_view name;
  // The shortest beginning of the name that is taken for it, as dig takes "+norec" for
  // +norecurse; shorter ones would be another option to dig.
  std::size_t shortest;
  Form form;
  void (*apply)(const Word& word, PlusOptions& options);
};

[[noreturn]] void Refuse(const Word& word, const std::string& why) {
  const std::string shown = IsPrintableAscii(word.text) ? std::string(word.text) : "+option";
  throw UsageError(shown + ": " + why);
}

// The word's value as a number in [first, last]; `below` is what a smaller one counts as (dig
// raises +time=0 and +tries=0 to 1), none to refuse it.
int Value(const Word& word, int first, int last, std::optional<int> below = std::nullopt) {
  const std::string_view text = *word.value;
  long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n > last) {
    Refuse(word, "takes a number up to " + std::to_string(last));
  }
  if (n < first) {
    if (below) return *below;
    Refuse(word, "takes a number from " + std::to_string(first) + " to " + std::to_string(last));
  }
  return static_cast<int>(n);
}

void Sections(PlusOptions& o, bool on) {
  Display& d = o.display;
  d.comments = d.question = d.answer = d.authority = d.additional = d.stats = on;
}

// A display option: the part it names, and object mode.
template <bool Display::*Part>
void Show(const Word& word, PlusOptions& o) {
  o.display.*Part = !word.no;
  o.display_given = true;
}

void All(const Word& word, PlusOptions& o) {
  Sections(o, !word.no);
  o.display_given = true;
}

void Short(const Word& word, PlusOptions& o) {
  o.display.short_form = !word.no;
  if (!word.no) {
    Sections(o, false);
    o.display.answer = true;
  }
  o.display_given = true;
}

void Tcp(const Word& word, PlusOptions& o) { o.tcp = !word.no; }
void Ignore(const Word& word, PlusOptions& o) { o.ignore_truncation = !word.no; }
void Search(const Word& word, PlusOptions& o) { o.search = !word.no; }

void Dnssec(const Word& word, PlusOptions& o) {
  o.dnssec = !word.no;
  if (!word.no) o.edns = true;  // the DO bit travels in the OPT record
}

void Edns(const Word& word, PlusOptions& o) {
  if (word.value && Value(word, 0, 255) != 0) {
    Refuse(word, "Corvane sends EDNS version 0 only");
  }
  o.edns = !word.no;
  if (word.no) o.dnssec = false;
}

void Bufsize(const Word& word, PlusOptions& o) {
  o.bufsize = word.value ? Value(word, kSmallestBuffer, kLargestBuffer) : kDefaultBuffer;
  o.edns = true;
}

void Time(const Word& word, PlusOptions& o) { o.time = Value(word, 1, kLargestWait, 1); }
void Tries(const Word& word, PlusOptions& o) { o.tries = Value(word, 1, kMostTries, 1); }
void Retry(const Word& word, PlusOptions& o) { o.tries = Value(word, 0, kMostTries - 1) + 1; }
void Ndots(const Word& word, PlusOptions& o) { o.ndots = Value(word, 0, kMostNdots); }

void Domain(const Word& word, PlusOptions& o) {
  std::string domain(*word.value);
  if (!WireNameFromPresentation(domain) || domain.empty() || domain == ".") {
    Refuse(word, "takes a domain name");
  }
  o.domain = std::move(domain);
  o.search = true;
}

void Recurse(const Word& word, PlusOptions& o) { o.recurse = !word.no; }

// What Corvane always does: the word that asks for it is taken, the other one refused.
void Cookie(const Word& word, PlusOptions&) {
  if (!word.no) Refuse(word, "not supported: no query carries a DNS cookie");
}
void Cmd(const Word& word, PlusOptions&) {
  if (!word.no) Refuse(word, "not supported: the command line is never printed back");
}
void Split(const Word& word, PlusOptions&) {
  if (!word.no) Refuse(word, "not supported: base64 and hex are printed whole");
}

constexpr std::array<Row, 24> kRows = {{
    {"additional", 3, Form::kSwitch, Show<&Display::additional>},
    {"all", 3, Form::kSwitch, All},
    {"answer", 2, Form::kSwitch, Show<&Display::answer>},
    {"authority", 4, Form::kSwitch, Show<&Display::authority>},
    {"bufsize", 3, Form::kOptional, Bufsize},
    {"cmd", 3, Form::kSwitch, Cmd},
    {"comments", 4, Form::kSwitch, Show<&Display::comments>},
    {"cookie", 6, Form::kSwitch, Cookie},
    {"dnssec", 6, Form::kSwitch, Dnssec},
    {"domain", 3, Form::kText, Domain},
    {"edns", 4, Form::kOptional, Edns},
    {"ignore", 3, Form::kSwitch, Ignore},
    {"ndots", 5, Form::kValue, Ndots},
    {"question", 4, Form::kSwitch, Show<&Display::question>},
    {"recurse", 3, Form::kSwitch, Recurse},
    {"retry", 5, Form::kValue, Retry},
    {"search", 6, Form::kSwitch, Search},
    {"short", 5, Form::kSwitch, Short},
    {"split", 5, Form::kOptional, Split},
    {"stats", 4, Form::kSwitch, Show<&Display::stats>},
    {"tcp", 3, Form::kSwitch, Tcp},
    {"time", 4, Form::kValue, Time},
    {"tries", 5, Form::kValue, Tries},
    {"vc", 2, Form::kSwitch, Tcp},  // dig's older name for +tcp
}};

Word Parts(std::string_view text) {
  Word word;
  word.text = text;
  std::string_view body = text.substr(1);
  const std::size_t equals = body.find('=');
  if (equals != std::string_view::npos) {
    word.value = body.substr(equals + 1);
    body = body.substr(0, equals);
  }
  word.body = body;
  return word;
}

const Row* Find(std::string_view body) {
  for (const Row& row : kRows) {
    if (body.size() >= row.shortest && row.name.substr(0, body.size()) == body) return &row;
  }
  return nullptr;
}

}  // namespace

void ReadPlusOption(std::string_view text, PlusOptions& options) {
  Word word = Parts(text);
  const Row* row = Find(word.body);
  // "no" starts no option of the table, so a word that starts with it is the other form.
  if (row == nullptr && word.body.substr(0, 2) == "no") {
    row = Find(word.body.substr(2));
    word.no = row != nullptr;
  }
  if (row == nullptr) Refuse(word, "unknown option");
  if (row->form == Form::kValue && (word.no || !word.value)) {
    Refuse(word, "takes a value: +" + std::string(row->name) + "=N");
  }
  if (row->form == Form::kText && (word.no || !word.value)) {
    Refuse(word, "takes a value: +" + std::string(row->name) + "=NAME");
  }
  if (row->form == Form::kSwitch && word.value) Refuse(word, "takes no value");
  if (word.no && word.value) Refuse(word, "takes no value");
  row->apply(word, options);
}

}  // namespace corvane::cli
