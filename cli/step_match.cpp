#include "step_match.h"

#include <re2/re2.h>

#include "commands.h"

namespace corvane::cli {

namespace {

// A window this small is searched again on every arrival. RE2 takes linear time, but a large
// window searched again for each small arrival would cost its size each time: past this size a
// pattern is searched again only once the window has grown by half since the last search, or
// kSearchInterval after it, so a peer that trickles megabytes costs a few searches a second.
constexpr std::size_t kEagerWindow = 64 * 1024;
constexpr auto kSearchInterval = std::chrono::milliseconds(100);

}  // namespace

StepMatch StepMatch::Text(std::string text) {
  StepMatch m;
  m.text_ = std::move(text);
  return m;
}

StepMatch StepMatch::Pattern(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto regex = std::make_shared<const RE2>(pattern, options);
  if (!regex->ok()) {
    throw UsageError("--expect: bad regular expression \"" + pattern + "\": " + regex->error());
  }
  StepMatch m;
  m.text_ = pattern;
  m.regex_ = std::move(regex);
  return m;
}

std::optional<std::size_t> StepMatch::FindEnd(std::string_view window, bool settled) {
  if (!regex_) {
    // An empty text stands for anything at all: it matches all that has arrived.
    if (text_.empty()) return window.empty() ? std::nullopt : std::optional(window.size());
    // A match may straddle the end of what was searched before by the text's length less one.
    const std::size_t overlap = text_.size() - 1;
    const std::size_t from = searched_ > overlap ? searched_ - overlap : 0;
    const std::size_t at = window.find(text_, from);
    if (at != std::string_view::npos) return at + text_.size();
    searched_ = window.size();
    return std::nullopt;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool grown = window.size() != searched_ || !ever_searched_;
  const bool due = settled || window.size() <= kEagerWindow ||
                   window.size() >= searched_ + searched_ / 2 ||
                   now - last_search_ >= kSearchInterval;
  if (!grown || !due) return std::nullopt;
  searched_ = window.size();
  ever_searched_ = true;
  last_search_ = now;
  re2::StringPiece match;
  if (!regex_->Match(re2::StringPiece(window.data(), window.size()), 0, window.size(),
                     RE2::UNANCHORED, &match, 1)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(match.data() - window.data()) + match.size();
}

std::size_t StepMatch::Keep() const noexcept {
  if (regex_) return std::string::npos;
  return text_.empty() ? 0 : text_.size() - 1;
}

void StepMatch::Dropped(std::size_t n) noexcept { searched_ -= std::min(n, searched_); }

std::string StepMatch::Shown() const { return regex_ ? "/" + text_ + "/" : "\"" + text_ + "\""; }

}  // namespace corvane::cli
