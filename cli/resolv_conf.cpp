#include "resolv_conf.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string_view>

#include "bounded_input.h"
#include "corvane/codec/presentation_name.h"
#include "server_address.h"

namespace corvane::cli {

namespace {

// The C library's bounds on the options.
constexpr int kLongestTimeout = 30, kMostAttempts = 5, kMostNdots = 15;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The rest of the line after `keyword` when the line starts with it and a blank follows.
std::optional<std::string_view> After(std::string_view line, std::string_view keyword) {
  if (line.size() <= keyword.size() || line.substr(0, keyword.size()) != keyword ||
      !IsBlank(line[keyword.size()])) {
    return std::nullopt;
  }
  return line.substr(keyword.size());
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// An address with a port after it, in one of the forms the command takes for @SERVER or the
// "ADDRESS:PORT" that people write for IPv4.
bool IsAddressWithPort(const std::string& word) {
  const std::size_t colon = word.rfind(':');
  if (word.find(':') == colon && colon != std::string::npos && colon + 1 < word.size() &&
      IsAddress(word.substr(0, colon)) &&
      DnsServerProblem(word.substr(0, colon) + "#" + word.substr(colon + 1)).empty()) {
    return true;  // one colon: 127.0.0.1:5401
  }
  if (!DnsServerProblem(word).empty()) return false;
  const DnsServer server = ReadDnsServer(word);
  return server.port && IsAddress(server.host);
}

std::optional<int> Number(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

void ReadOptions(std::string_view text, ResolvConf& conf) {
  for (const std::string& word : Words(text)) {
    const std::string_view w = word;
    const std::size_t colon = w.find(':');
    const std::string_view name = w.substr(0, colon);
    const std::optional<int> n =
        colon == std::string_view::npos ? std::nullopt : Number(w.substr(colon + 1));
    if (name == "rotate" && colon == std::string_view::npos) {
      conf.rotate = true;
    } else if (name == "use-vc" && colon == std::string_view::npos) {
      conf.use_vc = true;
    } else if (!n) {
      continue;  // an option of no meaning here, or a malformed one: the C library skips it
    } else if (name == "timeout") {
      conf.timeout = std::clamp(*n, 1, kLongestTimeout);
    } else if (name == "attempts") {
      conf.attempts = std::clamp(*n, 1, kMostAttempts);
    } else if (name == "ndots") {
      conf.ndots = std::min(*n, kMostNdots);
    }
  }
}

// Whether the name ends with a dot that is not escaped: an even count of backslashes before it.
bool HasFinalDot(std::string_view name) {
  if (name.empty() || name.back() != '.') return false;
  std::size_t backslashes = 0;
  for (std::size_t at = name.size() - 1; at > 0 && name[at - 1] == '\\'; --at) ++backslashes;
  return backslashes % 2 == 0;
}

std::string WithoutFinalDot(std::string name) {
  if (name.size() > 1 && HasFinalDot(name)) name.pop_back();
  return name;
}

}  // namespace

ResolvConf ReadResolvConf(const std::string& path) {
  BoundedRead file;
  try {
    file = ReadBounded(path, kLongestResolvConf, Readable::kRegularFiles);
  } catch (const OpenFailure& e) {
    throw std::runtime_error(std::string("cannot be read (") + e.what() + ")");
  }
  if (file.more) file.bytes.erase(file.bytes.rfind('\n') + 1);
  std::istringstream lines(file.bytes);
  ResolvConf conf;
  for (std::string line; std::getline(lines, line);) {
    if (std::optional<std::string_view> rest = After(line, "nameserver")) {
      const std::vector<std::string> words = Words(*rest);
      if (words.empty()) continue;
      if (IsAddress(words.front())) {
        if (conf.nameservers.size() < kMostNameservers) conf.nameservers.push_back(words.front());
      } else if (IsAddressWithPort(words.front())) {
        conf.with_port.push_back("nameserver " + words.front());
      }
    } else if (std::optional<std::string_view> domains = After(line, "search")) {
      std::vector<std::string> words = Words(*domains);
      if (words.empty()) continue;
      conf.search.clear();
      for (std::string& domain : words) conf.search.push_back(WithoutFinalDot(std::move(domain)));
    } else if (std::optional<std::string_view> domain = After(line, "domain")) {
      const std::vector<std::string> words = Words(*domain);
      if (!words.empty()) conf.search = {WithoutFinalDot(words.front())};
    } else if (std::optional<std::string_view> options = After(line, "options")) {
      ReadOptions(*options, conf);
    }
  }
  return conf;
}

std::vector<std::string> SearchNames(const std::string& name, const ResolvConf& conf) {
  const std::optional<std::string> wire = WireNameFromPresentation(name);
  // A final dot (not an escaped one) makes the name absolute.
  if (!wire || HasFinalDot(name)) return {name};
  // The dots between labels: one fewer than the labels of the wire form.
  int labels = 0;
  for (std::size_t at = 0; at < wire->size() && (*wire)[at] != '\0';
       at += 1 + static_cast<unsigned char>((*wire)[at])) {
    ++labels;
  }
  std::vector<std::string> searched;
  for (const std::string& domain : conf.search) {
    const std::string candidate = name + "." + domain;
    if (WireNameFromPresentation(candidate)) searched.push_back(candidate);
  }
  std::vector<std::string> names;
  if (labels - 1 >= conf.ndots) names.push_back(name);
  names.insert(names.end(), searched.begin(), searched.end());
  if (labels - 1 < conf.ndots) names.push_back(name);
  return names;
}

}  // namespace corvane::cli
